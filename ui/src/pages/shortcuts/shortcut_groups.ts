import { hasShortcutModifier, modifierKeyLabel } from '../../controls';

/**
 * The keyboard shortcuts of the Quorvil window, one table for the page that
 * lists them and the window that acts on them. They work while the window
 * has focus; none uses Q, which quits from the tray menu.
 */

export type ShortcutId =
  | 'toggle-water'
  | 'toggle-stand'
  | 'pause-both'
  | 'go-dashboard'
  | 'go-water'
  | 'go-stand'
  | 'go-schedule'
  | 'go-shortcuts'
  | 'go-appearance'
  | 'go-settings'
  | 'log-water'
  | 'log-stand'
  | 'help'
  | 'close';

export interface ShortcutKeys {
  /** The platform's modifier: Command on macOS, Ctrl elsewhere. */
  modifier: boolean;
  shift: boolean;
  /** The key as shown on its cap. */
  cap: string;
  /** The physical key (KeyboardEvent.code), so Shift and keyboard layouts do not matter. */
  code: string;
}

export interface Shortcut {
  id: ShortcutId;
  keys: ShortcutKeys;
  action: string;
}

export interface ShortcutGroup {
  title: string;
  shortcuts: readonly Shortcut[];
}

const mod = (cap: string, code: string, shift = false): ShortcutKeys => ({
  modifier: true,
  shift,
  cap,
  code,
});

export const SHORTCUT_GROUPS: readonly ShortcutGroup[] = [
  {
    title: 'Reminders',
    shortcuts: [
      {
        id: 'toggle-water',
        keys: mod('W', 'KeyW', true),
        action: 'Turn water reminders on or off',
      },
      {
        id: 'toggle-stand',
        keys: mod('S', 'KeyS', true),
        action: 'Turn stand-up reminders on or off',
      },
      { id: 'pause-both', keys: mod('P', 'KeyP', true), action: 'Pause both reminders' },
    ],
  },
  {
    title: 'Navigation',
    shortcuts: [
      { id: 'go-dashboard', keys: mod('1', 'Digit1'), action: 'Go to Dashboard' },
      { id: 'go-water', keys: mod('2', 'Digit2'), action: 'Go to Water Reminder' },
      { id: 'go-stand', keys: mod('3', 'Digit3'), action: 'Go to Stand-Up Reminder' },
      { id: 'go-schedule', keys: mod('4', 'Digit4'), action: 'Go to Schedule' },
      { id: 'go-shortcuts', keys: mod('5', 'Digit5'), action: 'Go to Shortcuts' },
      { id: 'go-appearance', keys: mod('6', 'Digit6'), action: 'Go to Appearance' },
      { id: 'go-settings', keys: mod(',', 'Comma'), action: 'Go to Settings' },
    ],
  },
  {
    title: 'Quick Actions',
    shortcuts: [
      { id: 'log-water', keys: mod('D', 'KeyD'), action: 'Log water intake' },
      { id: 'log-stand', keys: mod('L', 'KeyL'), action: 'Log stand-up break' },
      { id: 'help', keys: mod('/', 'Slash', true), action: 'Open help' },
      {
        id: 'close',
        keys: { modifier: false, shift: false, cap: 'Esc', code: 'Escape' },
        action: 'Close the update panel or a notice',
      },
    ],
  },
];

/** The key caps of a shortcut on this platform, such as ["Ctrl", "Shift", "W"]. */
export function shortcutCaps(keys: ShortcutKeys, mac?: boolean): string[] {
  return [
    ...(keys.modifier ? [modifierKeyLabel(mac)] : []),
    ...(keys.shift ? ['Shift'] : []),
    keys.cap,
  ];
}

/** The shortcut a key press means, or null. */
export function matchShortcut(event: KeyboardEvent, mac?: boolean): ShortcutId | null {
  for (const group of SHORTCUT_GROUPS) {
    for (const shortcut of group.shortcuts) {
      const { keys } = shortcut;
      if (keys.modifier !== hasShortcutModifier(event, mac)) continue;
      if (!keys.modifier && (event.ctrlKey || event.metaKey || event.altKey)) continue;
      if (keys.shift !== event.shiftKey) continue;
      const key = event.key.length === 1 ? event.key.toUpperCase() : event.key;
      if (key === keys.cap || event.code === keys.code) return shortcut.id;
      if (keys.code === 'Escape' && event.key === 'Escape') return shortcut.id;
    }
  }
  return null;
}
