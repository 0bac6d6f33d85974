import { notifications, opener, webStorage } from '../bridge';
import type {
  NotificationActionType,
  NotificationOptions,
  NotificationPermission,
} from '../bridge';

export type ReminderKind = 'water' | 'stand';
export type NotificationKind = ReminderKind | 'welcome';

export const NOTIFICATION_CONTENT: Record<
  NotificationKind,
  { title: string; body: string; actionTypeId?: string }
> = {
  water: {
    title: '💧 Time to Hydrate',
    body: 'Take a moment to drink some water. Your body will thank you!',
    actionTypeId: 'WATER_REMINDER',
  },
  stand: {
    title: '🧍 Time to Stand Up',
    body: 'Take a break and stretch your legs. A short walk can boost your energy!',
    actionTypeId: 'STAND_REMINDER',
  },
  welcome: {
    title: '🎉 Welcome to Quorvil!',
    body: "You're all set! Quorvil will gently remind you to stay hydrated and take breaks.",
  },
};

/** The buttons of a reminder notification; the snooze button names how long it snoozes. */
export function reminderActions(snoozeMinutes: number): { id: string; title: string }[] {
  return [
    { id: 'done', title: 'Done ✓' },
    { id: 'snooze', title: `Snooze ${snoozeMinutes}m` },
  ];
}

export function reminderActionTypes(snoozeMinutes: number): readonly NotificationActionType[] {
  const actions = reminderActions(snoozeMinutes);
  return [
    { id: 'WATER_REMINDER', actions },
    { id: 'STAND_REMINDER', actions },
  ];
}

/** The action types with the default snooze of 5 minutes. */
export const REMINDER_ACTION_TYPES: readonly NotificationActionType[] = reminderActionTypes(5);

/** The local-storage key of the sound preference; nothing in the interface writes it. */
export const SOUND_KEY = 'quorvil-sound';

/** Sound is on unless the stored value is exactly "false". */
export function isSoundEnabled(): boolean {
  return webStorage().getItem(SOUND_KEY) !== 'false';
}

/** The system-settings link of the Notifications pane; the back end maps it to the desktop's own. */
export const NOTIFICATION_SETTINGS_URL =
  'x-apple.systempreferences:com.apple.preference.notifications';

export async function checkNotificationPermission(): Promise<boolean> {
  try {
    const state = await notifications.permissionState();
    if (state !== 'default') return state === 'granted';
    return (await notifications.isPermissionGranted()) === true;
  } catch (error) {
    console.error('Error checking notification permission:', error);
    return false;
  }
}

export async function requestNotificationPermission(): Promise<NotificationPermission> {
  try {
    return await notifications.requestPermission();
  } catch (error) {
    console.error('Error requesting notification permission:', error);
    return 'denied';
  }
}

export function notificationOptions(kind: NotificationKind): NotificationOptions {
  const content = NOTIFICATION_CONTENT[kind];
  const sound = isSoundEnabled();
  return {
    title: content.title,
    body: content.body,
    ...(content.actionTypeId ? { actionTypeId: content.actionTypeId } : {}),
    silent: !sound,
    ...(sound ? { sound: 'default' } : {}),
  };
}

/** Shows the notification of a kind, asking for permission first when needed. */
export async function sendReminderNotification(kind: NotificationKind): Promise<boolean> {
  let granted = await checkNotificationPermission();
  console.log('Notification permission status:', granted);
  if (!granted) {
    console.log('Requesting notification permission...');
    const answer = await requestNotificationPermission();
    console.log('Permission request result:', answer);
    granted = answer === 'granted';
  }
  if (!granted) {
    console.warn('Notification permission not granted');
    return false;
  }
  try {
    const content = NOTIFICATION_CONTENT[kind];
    console.log('Sending notification:', content.title);
    const options = notificationOptions(kind);
    console.log('Notification options:', options);
    await notifications.notify(options);
    console.log('Notification sent successfully!');
    return true;
  } catch (error) {
    console.error('Error sending notification:', error);
    return false;
  }
}

export const sendWelcomeNotification = () => sendReminderNotification('welcome');

/** Opens the desktop's notification settings; false (and one console line) when none could be opened. */
export async function openNotificationSettings(): Promise<boolean> {
  try {
    await opener.openUrl(NOTIFICATION_SETTINGS_URL);
    return true;
  } catch (error) {
    console.error('Error opening notification settings:', error);
    return false;
  }
}
