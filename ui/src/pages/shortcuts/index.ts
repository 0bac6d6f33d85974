export { ShortcutsPage } from './ShortcutsPage';
export { SHORTCUT_GROUPS, matchShortcut, shortcutCaps } from './shortcut_groups';
export type { Shortcut, ShortcutGroup, ShortcutId, ShortcutKeys } from './shortcut_groups';
