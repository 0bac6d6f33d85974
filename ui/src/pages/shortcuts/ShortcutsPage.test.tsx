import { render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { ShortcutsPage, matchShortcut } from './index';

const press = (init: KeyboardEventInit) => new KeyboardEvent('keydown', init);

describe('ShortcutsPage', () => {
  it('lists each group with its actions and key caps, with Ctrl on Linux', () => {
    render(<ShortcutsPage />);
    for (const title of ['Reminders', 'Navigation', 'Quick Actions']) {
      expect(screen.getByRole('heading', { name: title })).toBeInTheDocument();
    }
    const row = screen.getByText('Go to Stand-Up Reminder').closest('li')!;
    expect(within(row).getByText('3').tagName).toBe('KBD');
    expect(row).toHaveTextContent('Ctrl+3');
    expect(screen.getByText('Turn water reminders on or off').closest('li')).toHaveTextContent(
      'Ctrl+Shift+W',
    );
    // Nothing that cannot work is listed, and Q is left to the tray's Quit.
    expect(screen.queryByText('Dismiss notification')).not.toBeInTheDocument();
    expect(screen.queryByText('Add custom shortcut')).not.toBeInTheDocument();
    expect(screen.queryByText(/Hold the/)).not.toBeInTheDocument();
    expect(screen.queryByText('⌘')).not.toBeInTheDocument();
    expect(document.body).not.toHaveTextContent(/Ctrl\+Q(?!uits)/);
  });

  it('shows the Command key on macOS', () => {
    vi.spyOn(navigator, 'platform', 'get').mockReturnValue('MacIntel');
    render(<ShortcutsPage />);
    expect(screen.getByText('Go to Dashboard').closest('li')).toHaveTextContent('⌘+1');
  });
});

describe('matchShortcut', () => {
  it.each([
    [{ ctrlKey: true, key: '1', code: 'Digit1' }, false, 'go-dashboard'],
    [{ ctrlKey: true, key: ',', code: 'Comma' }, false, 'go-settings'],
    [{ ctrlKey: true, shiftKey: true, key: 'W', code: 'KeyW' }, false, 'toggle-water'],
    [{ ctrlKey: true, key: 'w', code: 'KeyW' }, false, null],
    [{ ctrlKey: true, key: 'q', code: 'KeyQ' }, false, null],
    [{ ctrlKey: true, key: 'd', code: 'KeyD' }, false, 'log-water'],
    [{ metaKey: true, key: 'd', code: 'KeyD' }, false, null],
    [{ metaKey: true, key: 'd', code: 'KeyD' }, true, 'log-water'],
    [{ ctrlKey: true, key: 'd', code: 'KeyD' }, true, null],
    [{ ctrlKey: true, altKey: true, key: '1', code: 'Digit1' }, false, null],
    [{ key: 'Escape', code: 'Escape' }, false, 'close'],
    [{ key: 'd', code: 'KeyD' }, false, null],
  ])('%o (macOS %s) means %s', (init, mac, id) => {
    expect(matchShortcut(press(init), mac)).toBe(id);
  });
});
