export { App } from './App';
export { EXTERNAL_LINKS } from './external_links';
export { Icon } from './icons';
export type { IconName } from './icons';
export { NAV_SECTIONS, SETTINGS_NAV_ITEM } from './navigation';
export type { NavItem, NavSection, PageId } from './navigation';
export { NotificationBanner } from './NotificationBanner';
export { isHelpShortcut, openHelp } from './help_shortcut';
