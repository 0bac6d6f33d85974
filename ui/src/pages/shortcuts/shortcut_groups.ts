export interface Shortcut {
  keys: readonly string[];
  action: string;
}

export interface ShortcutGroup {
  title: string;
  shortcuts: readonly Shortcut[];
}

/** A reference card: the interface binds none of these. */
export const SHORTCUT_GROUPS: readonly ShortcutGroup[] = [
  {
    title: 'Reminders',
    shortcuts: [
      { keys: ['⌘', 'W'], action: 'Toggle water reminder' },
      { keys: ['⌘', 'S'], action: 'Toggle stand-up reminder' },
      { keys: ['⌘', 'Q'], action: 'Pause all reminders' },
    ],
  },
  {
    title: 'Navigation',
    shortcuts: [
      { keys: ['⌘', '1'], action: 'Go to Dashboard' },
      { keys: ['⌘', '2'], action: 'Go to Water Reminder' },
      { keys: ['⌘', '3'], action: 'Go to Stand-Up Reminder' },
      { keys: ['⌘', ','], action: 'Open Settings' },
    ],
  },
  {
    title: 'Quick Actions',
    shortcuts: [
      { keys: ['⌘', 'D'], action: 'Log water intake' },
      { keys: ['⌘', 'L'], action: 'Log stand-up break' },
      { keys: ['Space'], action: 'Dismiss notification' },
    ],
  },
];
