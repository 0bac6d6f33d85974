import { listen, notifications } from '../bridge';
import type { NotificationAction } from '../bridge';
import { recordCompletion, recordSnooze } from '../activity_stats';
import {
  resetStandReminder,
  resetWaterReminder,
  snoozeNextReminder,
  snoozeStandReminder,
  snoozeWaterReminder,
} from './engine_commands';
import { getSnoozeDuration } from '../settings_store';
import { reminderActionTypes, sendReminderNotification } from './notifications';
import type { ReminderKind } from './notifications';
import { noteReminderNotShown } from './recent';

/**
 * Turns reminder events into notifications and the actions picked on them
 * into engine commands and statistics. `initReminderSystem` starts it all and
 * answers the operations that stop it.
 */

export type StopOperation = () => void;
export type ReminderHandler = (kind: ReminderKind | null) => Promise<void> | void;

let doneHandler: ReminderHandler | null = null;
let snoozeHandler: ReminderHandler | null = null;

const heardHandlers = new Set<(kind: ReminderKind) => void>();

/**
 * Calls `handler` whenever this page hears a reminder event (after it has
 * shown the notification), so a view can re-read what the back end recorded
 * without a second subscription to the reminder events: the back end counts
 * those to decide whether a page takes reminders. The answer stops it.
 */
export function onReminderHeard(handler: (kind: ReminderKind) => void): StopOperation {
  heardHandlers.add(handler);
  return () => {
    heardHandlers.delete(handler);
  };
}

function tellHeard(kind: ReminderKind): void {
  for (const handler of [...heardHandlers]) {
    try {
      handler(kind);
    } catch (error) {
      console.error('Error handling a heard reminder:', error);
    }
  }
}

export function onReminderDone(handler: ReminderHandler): void {
  doneHandler = handler;
}

export function onReminderSnoozed(handler: ReminderHandler): void {
  snoozeHandler = handler;
}

function kindOf(actionTypeId: unknown): ReminderKind | null {
  if (actionTypeId === 'WATER_REMINDER') return 'water';
  if (actionTypeId === 'STAND_REMINDER') return 'stand';
  return null;
}

function start(handler: ReminderHandler, kind: ReminderKind | null): void {
  // The dispatcher does not wait for the handler; a failure ends only that handling.
  Promise.resolve()
    .then(() => handler(kind))
    .catch((error: unknown) => console.error('Error handling notification action:', error));
}

export function dispatchNotificationAction(event: NotificationAction): void {
  console.log('Notification action received:', event);
  const kind = kindOf(event.actionTypeId);
  console.log(`ActionType: ${event.actionTypeId}, Notification: ${kind}`);
  if (event.action === 'done' && doneHandler) start(doneHandler, kind);
  else if (event.action === 'snooze' && snoozeHandler) start(snoozeHandler, kind);
}

export async function handleReminderDone(kind: ReminderKind | null): Promise<void> {
  console.log(`✓ User marked ${kind} reminder as done!`);
  if (kind === 'water') {
    await resetWaterReminder();
    console.log('💧 Water timer reset - great job staying hydrated!');
    recordCompletion('water');
  } else if (kind === 'stand') {
    await resetStandReminder();
    console.log('🧍 Stand timer reset - excellent work taking a break!');
    recordCompletion('stand');
  }
}

export async function handleReminderSnoozed(kind: ReminderKind | null): Promise<void> {
  console.log(`😴 User snoozed ${kind} reminder`);
  if (kind === 'water') {
    await snoozeWaterReminder();
    console.log('💧 Water reminder snoozed for 5 minutes');
    recordSnooze('water');
  } else if (kind === 'stand') {
    await snoozeStandReminder();
    console.log('🧍 Stand reminder snoozed for 5 minutes');
    recordSnooze('stand');
  } else {
    await snoozeNextReminder();
    console.log('😴 Next reminder snoozed for 5 minutes');
  }
}

async function storedSnoozeMinutes(): Promise<number> {
  try {
    return await getSnoozeDuration();
  } catch (error) {
    console.error('Error reading snooze duration:', error);
    return 5;
  }
}

/**
 * Names the new snooze duration on the notifications' snooze button. A failure
 * writes one line; the old title stays until the next start.
 */
export async function updateSnoozeAction(minutes: number): Promise<void> {
  try {
    await notifications.registerActionTypes(reminderActionTypes(minutes));
  } catch (error) {
    console.error('Error renaming the snooze action:', error);
  }
}

/** Registers the action types and subscribes the dispatcher; none when that fails. */
export async function registerNotificationActions(): Promise<StopOperation | null> {
  console.log('Registering notification action types...');
  try {
    await notifications.registerActionTypes(reminderActionTypes(await storedSnoozeMinutes()));
    console.log('Action types registered successfully');
    const subscription = await notifications.onAction(dispatchNotificationAction);
    console.log('Notification action listener registered');
    return subscription.stop;
  } catch (error) {
    console.error('Error setting up notification actions:', error);
    return null;
  }
}

/** Shows a reminder's notification; one that cannot be shown is listed as such. */
async function showReminder(kind: ReminderKind): Promise<void> {
  try {
    if (!(await sendReminderNotification(kind))) await noteReminderNotShown(kind);
  } finally {
    tellHeard(kind);
  }
}

/** Subscribes to both reminder events; answers the stop operations, water first. */
export async function listenForReminderEvents(): Promise<[StopOperation, StopOperation]> {
  const stopWater = await listen('reminder:water', async () => {
    console.log('Water reminder triggered');
    await showReminder('water');
  });
  try {
    const stopStand = await listen('reminder:stand', async () => {
      console.log('Stand reminder triggered');
      await showReminder('stand');
    });
    return [stopWater, stopStand];
  } catch (error) {
    stopWater();
    throw error;
  }
}

export async function initReminderSystem(): Promise<StopOperation[]> {
  const stopActions = await registerNotificationActions();
  onReminderDone(handleReminderDone);
  onReminderSnoozed(handleReminderSnoozed);
  let stopEvents: StopOperation[];
  try {
    stopEvents = await listenForReminderEvents();
  } catch (error) {
    stopActions?.();
    throw error;
  }
  console.log('Reminder system initialized with action tracking');
  return stopActions ? [...stopEvents, stopActions] : stopEvents;
}
