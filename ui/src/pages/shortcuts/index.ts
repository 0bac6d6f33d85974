export { ShortcutsPage } from './ShortcutsPage';
export { SHORTCUT_GROUPS } from './shortcut_groups';
export type { Shortcut, ShortcutGroup } from './shortcut_groups';
