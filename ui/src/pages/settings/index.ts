export { SettingsPage } from './SettingsPage';
export type { SettingsPageProps } from './SettingsPage';
export { APP_VERSION, SETTINGS_TABS } from './constants';
export { openExternalLink } from './external_link';
