export * from './settings_store';
export {
  REMINDER_SETTINGS,
  changeReminderSetting,
  sendStoredReminderSettings,
} from './reminder_settings';
export type { ReminderSettingName, ReminderSettingValue } from './reminder_settings';
