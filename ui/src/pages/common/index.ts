export { useEntrance, useMotionAllowed } from './motion';
export type { EntranceOptions } from './motion';
export { LoadFailureNotice, PageHeader, PageLoading, StatTile } from './PageParts';
export { useLoadedSettings } from './load_settings';
export type { LoadedSettings } from './load_settings';
export { CUSTOM_INTERVAL, CustomInterval, ReminderPage } from './ReminderPage';
export type { ReminderPageConfig, ReminderPageState } from './ReminderPage';
