export * from './engine_commands';
export {
  NOTIFICATION_CONTENT,
  NOTIFICATION_SETTINGS_URL,
  REMINDER_ACTION_TYPES,
  SOUND_KEY,
  checkNotificationPermission,
  isSoundEnabled,
  notificationOptions,
  reminderActionTypes,
  reminderActions,
  openNotificationSettings,
  requestNotificationPermission,
  sendReminderNotification,
  sendWelcomeNotification,
} from './notifications';
export type { NotificationKind, ReminderKind } from './notifications';
export {
  dispatchNotificationAction,
  handleReminderDone,
  handleReminderSnoozed,
  initReminderSystem,
  listenForReminderEvents,
  onReminderDone,
  onReminderHeard,
  onReminderSnoozed,
  registerNotificationActions,
  updateSnoozeAction,
} from './reminder_system';
export type { ReminderHandler, StopOperation } from './reminder_system';
export { onReminderActivity, useReminderActivity } from './activity';
export type { ReminderActivity } from './activity';
export { getPauseState, isPaused, NOT_PAUSED, parsePauseState } from './pause';
export type { PauseState } from './pause';
export {
  getRecentReminders,
  parseRecentReminders,
  RECENT_REMINDER_LIMIT,
  recentReminderOutcome,
  REMINDER_SKIPPED_EVENT,
  SKIP_REASON_TEXT,
} from './recent';
export type { RecentReminder, SkipReason } from './recent';
export { getDeskSources, parseDeskSources } from './desk_sources';
export type { DeskSources } from './desk_sources';
