import { webStorage } from '../bridge';
import type { ReminderKind } from '../reminders/notifications';
import { announceActivity } from './changes';
import { recordDailyActivity } from './history';

/**
 * Counts of what the user did with reminders, kept in the webview's local
 * storage as text. Counts only grow; nothing here resets them.
 */

export const ACTIVITY_KEYS = {
  water: { streak: 'water_streak', snoozes: 'water_snooze_count', last: 'last_water_completed' },
  stand: { streak: 'stand_streak', snoozes: 'stand_snooze_count', last: 'last_stand_completed' },
} as const;

export interface ActivityStats {
  waterStreak: number;
  standStreak: number;
  waterSnoozeCount: number;
  standSnoozeCount: number;
  lastWaterCompleted: string | null;
  lastStandCompleted: string | null;
}

/** The decimal integer at the start of the stored text; absent, empty or unreadable is 0. */
function readCount(key: string): number {
  const count = Number.parseInt(webStorage().getItem(key) ?? '', 10);
  return Number.isNaN(count) ? 0 : count;
}

function increment(key: string): number {
  const next = readCount(key) + 1;
  webStorage().setItem(key, String(next));
  return next;
}

export function readActivityStats(): ActivityStats {
  const storage = webStorage();
  return {
    waterStreak: readCount(ACTIVITY_KEYS.water.streak),
    standStreak: readCount(ACTIVITY_KEYS.stand.streak),
    waterSnoozeCount: readCount(ACTIVITY_KEYS.water.snoozes),
    standSnoozeCount: readCount(ACTIVITY_KEYS.stand.snoozes),
    lastWaterCompleted: storage.getItem(ACTIVITY_KEYS.water.last),
    lastStandCompleted: storage.getItem(ACTIVITY_KEYS.stand.last),
  };
}

/** Records a reminder marked done: the moment first, then the count. */
export function recordCompletion(kind: ReminderKind): void {
  const keys = ACTIVITY_KEYS[kind];
  webStorage().setItem(keys.last, new Date().toISOString());
  const streak = increment(keys.streak);
  if (kind === 'water') console.log(`💧 Water streak: ${streak}`);
  else console.log(`🧍 Stand streak: ${streak}`);
  recordDailyActivity(kind, 'done');
  announceActivity();
}

export function recordSnooze(kind: ReminderKind): void {
  increment(ACTIVITY_KEYS[kind].snoozes);
  recordDailyActivity(kind, 'snoozed');
  announceActivity();
}

/**
 * Counts one thing the user did while no page was loaded, at the moment it
 * happened: the totals, the last-completed time (never moved back) and that
 * day's history.
 */
export function recordPastActivity(kind: ReminderKind, what: 'done' | 'snoozed', at: Date): void {
  const keys = ACTIVITY_KEYS[kind];
  if (what === 'done') {
    const stored = webStorage().getItem(keys.last);
    const storedTime = stored === null ? Number.NaN : Date.parse(stored);
    if (Number.isNaN(storedTime) || storedTime < at.getTime()) {
      webStorage().setItem(keys.last, at.toISOString());
    }
    increment(keys.streak);
  } else {
    increment(keys.snoozes);
  }
  recordDailyActivity(kind, what, at);
}
