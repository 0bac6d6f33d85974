import { invoke } from '../bridge';
import type { ReminderKind } from './notifications';

/**
 * The back end's list of the last reminders that fell due, delivered or not,
 * with the reason when one was skipped. It keeps the list itself, so it also
 * covers the time no page was loaded.
 */

export const REMINDER_SKIPPED_EVENT = 'reminder:skipped';

/** The most the back end keeps. */
export const RECENT_REMINDER_LIMIT = 50;

/** Each reason a due reminder was not delivered, in words. */
export const SKIP_REASON_TEXT = {
  not_shown: 'Not shown',
  off: 'Reminders off',
  quiet_hours: 'Quiet hours',
  snoozed: 'Snoozed',
  paused: 'Paused',
  outside_work_hours: 'Outside work hours',
  away: 'Away',
  do_not_disturb: 'Do Not Disturb',
  full_screen: 'Full screen',
} as const;

export type SkipReason = keyof typeof SKIP_REASON_TEXT;

export interface RecentReminder {
  kind: ReminderKind;
  /** When it fell due (milliseconds since 1970). */
  atMs: number;
  delivered: boolean;
  /** Why it was skipped; null when delivered. A reason this page does not know is kept as given. */
  reason: string | null;
}

function parseEntry(value: unknown): RecentReminder | null {
  if (typeof value !== 'object' || value === null) return null;
  const entry = value as Record<string, unknown>;
  if (entry.kind !== 'water' && entry.kind !== 'stand') return null;
  if (typeof entry.at_ms !== 'number' || !Number.isFinite(entry.at_ms)) return null;
  if (typeof entry.delivered !== 'boolean') return null;
  const reason = typeof entry.reason === 'string' ? entry.reason : null;
  return { kind: entry.kind, atMs: entry.at_ms, delivered: entry.delivered, reason };
}

/**
 * Reads the answer of `get_recent_reminders`: newest first, at most
 * RECENT_REMINDER_LIMIT, entries it cannot read left out. Null when the
 * answer is not a list.
 */
export function parseRecentReminders(value: unknown): RecentReminder[] | null {
  if (!Array.isArray(value)) return null;
  return value
    .map(parseEntry)
    .filter((entry): entry is RecentReminder => entry !== null)
    .sort((a, b) => b.atMs - a.atMs)
    .slice(0, RECENT_REMINDER_LIMIT);
}

/** Asks the back end; null (and one console line) when it cannot say. */
export async function getRecentReminders(): Promise<RecentReminder[] | null> {
  try {
    const list = parseRecentReminders(await invoke('get_recent_reminders'));
    if (!list) console.error('Error reading recent reminders:', 'unexpected answer');
    return list;
  } catch (error) {
    console.error('Error reading recent reminders:', error);
    return null;
  }
}

/**
 * Tells the back end that this page could not show a reminder's notification,
 * so the list does not call it delivered. A failure writes one line.
 */
export async function noteReminderNotShown(kind: ReminderKind): Promise<void> {
  try {
    await invoke('note_reminder_not_shown', { kind });
  } catch (error) {
    console.error('Error noting a reminder that was not shown:', error);
  }
}

/** "Delivered", or why it was not: "Quiet hours", "Away", "Not shown", … */
export function recentReminderOutcome(entry: RecentReminder): string {
  if (entry.delivered) return 'Delivered';
  if (entry.reason !== null && Object.hasOwn(SKIP_REASON_TEXT, entry.reason)) {
    return SKIP_REASON_TEXT[entry.reason as SkipReason];
  }
  return 'Not delivered';
}
