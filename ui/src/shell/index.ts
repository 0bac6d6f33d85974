export { App, STARTUP_UPDATE_CHECK_DELAY_MS } from './App';
export { NAV_SECTIONS, SETTINGS_NAV_ITEM } from './navigation';
export type { NavItem, NavSection, PageId } from './navigation';
export { NotificationBanner } from './NotificationBanner';
export { isHelpShortcut, openHelp } from './help_shortcut';
