export { App } from './App';
export { NAV_SECTIONS, SETTINGS_NAV_ITEM } from './navigation';
export type { NavItem, NavSection, PageId } from './navigation';
export { NotificationBanner } from './NotificationBanner';
export { isHelpShortcut, openHelp } from './help_shortcut';
