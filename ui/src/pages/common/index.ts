export { entranceDelay, useEntrance, useMotionAllowed } from './motion';
export type { EntranceOptions } from './motion';
export { LoadFailureNotice, PageLoading, StatTile } from './PageParts';
export { useLoadedSettings, useSettingChanges } from './load_settings';
export type { LoadedSettings } from './load_settings';
export { CUSTOM_INTERVAL, CustomInterval, ReminderPage } from './ReminderPage';
export type { ReminderPageConfig, ReminderPageState } from './ReminderPage';
export { QuietHoursCard, quietHoursLine } from './QuietHoursCard';
export type { QuietHours } from './QuietHoursCard';
export { STAND_INTERVAL_OPTIONS, WATER_INTERVAL_OPTIONS } from './interval_options';
export { useVisibleInterval } from './visible_interval';
export { SaveNotice, unsavedText, useSaveNotice } from './SaveNotice';
export {
  dayRangeText,
  readWorkHours,
  WORK_HOURS_INITIAL,
  WorkHoursCard,
  workHoursLine,
} from './WorkHoursCard';
export type { WorkHours } from './WorkHoursCard';
