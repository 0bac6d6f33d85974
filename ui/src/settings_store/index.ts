export * from './settings_store';
export {
  REMINDER_SETTINGS,
  applyReminderChange,
  changeReminderSetting,
  sendStoredReminderSettings,
} from './reminder_settings';
export type { ChangeOutcome, ReminderSettingName, ReminderSettingValue } from './reminder_settings';
