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
  onReminderSnoozed,
  registerNotificationActions,
  updateSnoozeAction,
} from './reminder_system';
export type { ReminderHandler, StopOperation } from './reminder_system';
