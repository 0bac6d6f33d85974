import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { installColorScheme, installMediaPreferences } from '../testing/match_media';
import { controlVisibility } from '../testing/visibility';
import {
  ThemeProvider,
  resolveTheme,
  useEntranceAllowed,
  useMotionAllowed,
  useTheme,
  writeReduceMotion,
} from './index';

function ThemeProbe() {
  const { theme, resolvedTheme, setTheme } = useTheme();
  return (
    <div>
      <p>
        {theme}/{resolvedTheme}
      </p>
      <button onClick={() => setTheme('light')}>light</button>
      <button onClick={() => setTheme('dark')}>dark</button>
      <button onClick={() => setTheme('system')}>system</button>
    </div>
  );
}

const root = () => document.documentElement.classList;

describe('theme', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['light', false, 'light'],
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['system', true, 'dark'],
    ['system', false, 'light'],
  ] as const)('%s with a dark system preference %s resolves to %s', (choice, dark, expected) => {
    expect(resolveTheme(choice, dark)).toBe(expected);
  });

  it('starts light with empty storage and applies the class', () => {
    installColorScheme(true);
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    expect(screen.getByText('light/light')).toBeInTheDocument();
    expect(root().contains('light')).toBe(true);
    expect(root().contains('dark')).toBe(false);
  });

  it('starts with the stored choice and stores a new one', async () => {
    installColorScheme(false);
    localStorage.setItem('quorvil-theme', 'dark');
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    expect(root().contains('dark')).toBe(true);
    await userEvent.click(screen.getByRole('button', { name: 'light' }));
    expect(localStorage.getItem('quorvil-theme')).toBe('light');
    expect(root().contains('light')).toBe(true);
    expect(root().contains('dark')).toBe(false);
  });

  it('follows the system preference live while the choice is system, and only then', async () => {
    const scheme = installColorScheme(true);
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    await userEvent.click(screen.getByRole('button', { name: 'system' }));
    expect(screen.getByText('system/dark')).toBeInTheDocument();
    act(() => scheme.set(false));
    expect(screen.getByText('system/light')).toBeInTheDocument();
    expect(root().contains('light')).toBe(true);

    await userEvent.click(screen.getByRole('button', { name: 'dark' }));
    expect(scheme.listenerCount()).toBe(0);
    act(() => scheme.set(true));
    act(() => scheme.set(false));
    expect(screen.getByText('dark/dark')).toBeInTheDocument();
  });

  it('useTheme fails outside a provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<ThemeProbe />)).toThrow('useTheme must be used within a ThemeProvider');
  });
});

function MotionProbe() {
  return (
    <p>
      motion {useMotionAllowed() ? 'allowed' : 'reduced'}, entrance{' '}
      {useEntranceAllowed() ? 'plays' : 'skipped'}
    </p>
  );
}

describe('motion', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    [false, false, 'motion allowed, entrance plays'],
    [true, false, 'motion reduced, entrance skipped'],
    [false, true, 'motion reduced, entrance skipped'],
    [true, true, 'motion reduced, entrance skipped'],
  ])(
    'with the Reduce Motion switch %s and the system preference %s: %s',
    (reduceMotion, systemReduced, expected) => {
      installMediaPreferences({ reducedMotion: systemReduced });
      writeReduceMotion(reduceMotion);
      render(<MotionProbe />);
      expect(screen.getByText(expected)).toBeInTheDocument();
    },
  );

  it('follows the system preference live', () => {
    const { motion } = installMediaPreferences();
    render(<MotionProbe />);
    screen.getByText('motion allowed, entrance plays');
    act(() => motion.set(true));
    screen.getByText('motion reduced, entrance skipped');
    act(() => motion.set(false));
    screen.getByText('motion allowed, entrance plays');
  });

  it('skips entrances while the window is hidden, but still allows motion', () => {
    const visibility = controlVisibility();
    try {
      visibility.startHidden();
      render(<MotionProbe />);
      expect(screen.getByText('motion allowed, entrance skipped')).toBeInTheDocument();
    } finally {
      visibility.restore();
    }
  });
});
