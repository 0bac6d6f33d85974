import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { installColorScheme } from '../../testing/match_media';
import { ThemeProvider } from '../../theme';
import { AppearancePage } from './index';

function show() {
  return render(
    <ThemeProvider>
      <AppearancePage />
    </ThemeProvider>,
  );
}

const note = () => screen.getByText(/^Currently using/);

describe('AppearancePage', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('names light mode on a first start and marks Light current', () => {
    installColorScheme(true);
    show();
    expect(note()).toHaveTextContent(/^Currently using light mode\.$/);
    expect(screen.getByRole('button', { name: 'Light' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('follows the system preference when System is chosen', async () => {
    const scheme = installColorScheme(true);
    show();
    await userEvent.click(screen.getByRole('button', { name: 'System' }));
    expect(note()).toHaveTextContent(
      /^Currently using dark mode \(based on system preference\)\.$/,
    );
    expect(localStorage.getItem('quorvil-theme')).toBe('system');
    act(() => scheme.set(false));
    expect(note()).toHaveTextContent(/^Currently using light mode \(based on system/);
    expect(document.documentElement).toHaveClass('light');
  });

  it('keeps the accent choice across visits', async () => {
    installColorScheme(false);
    const { unmount } = show();
    await userEvent.click(screen.getByRole('button', { name: 'Pink' }));
    expect(localStorage.getItem('quorvil-accent')).toBe('pink');
    unmount();
    show();
    expect(screen.getByRole('button', { name: 'Pink' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('button', { name: 'Teal' })).toHaveAttribute('aria-pressed', 'false');
  });

  it('writes "true" and "false" for the display switches and applies them', async () => {
    installColorScheme(false);
    show();
    const compact = screen.getByRole('switch', { name: 'Compact Mode' });
    await userEvent.click(compact);
    expect(localStorage.getItem('quorvil-compact')).toBe('true');
    expect(compact).toHaveAttribute('aria-checked', 'true');
    expect(document.documentElement).toHaveClass('compact');
    await userEvent.click(compact);
    expect(localStorage.getItem('quorvil-compact')).toBe('false');
    expect(document.documentElement).not.toHaveClass('compact');

    await userEvent.click(screen.getByRole('switch', { name: 'Reduce Motion' }));
    expect(localStorage.getItem('quorvil-reduce-motion')).toBe('true');
    expect(document.documentElement).toHaveClass('reduce-motion');
  });
});
