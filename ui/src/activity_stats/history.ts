import { webStorage } from '../bridge';
import type { ReminderKind } from '../reminders/notifications';

/**
 * A per-day record of what the user did with reminders, beside the running
 * totals: for each local calendar day and each kind, how many reminders were
 * marked done and how many snoozed, and the first and last completion time.
 * Days older than HISTORY_DAYS are pruned whenever something is recorded,
 * except those of a streak still running, so a streak is never cut short.
 */

export const HISTORY_KEY = 'activity_history';
/** Where an unreadable history is set aside before a fresh one is started. */
export const UNREADABLE_HISTORY_KEY = 'activity_history_unreadable';
export const HISTORY_DAYS = 90;

interface KindDay {
  done: number;
  snoozed: number;
  /** Milliseconds since 1970 of the first and last completion that day. */
  first: number | null;
  last: number | null;
}

type Day = Record<ReminderKind, KindDay>;
type History = Record<string, Day>;

export interface KindSummary {
  /** Reminders marked done today. */
  today: number;
  /** Reminders marked done this calendar week, from its first day (see weekStartDay) to today. */
  week: number;
  /** Consecutive days with a completion, ending today or yesterday. */
  streak: number;
  snoozedToday: number;
  /** Mean minutes between today's completions; null with fewer than two. */
  averageGapMinutes: number | null;
}

export type ActivitySummary = Record<ReminderKind, KindSummary>;

/** The local calendar day of a moment, as YYYY-MM-DD. */
export function dayKey(moment: Date): string {
  const y = moment.getFullYear();
  const m = String(moment.getMonth() + 1).padStart(2, '0');
  const d = String(moment.getDate()).padStart(2, '0');
  return `${y}-${m}-${d}`;
}

/** The day `offset` local calendar days before `moment` (safe across DST changes). */
function daysBefore(moment: Date, offset: number): string {
  return dayKey(new Date(moment.getFullYear(), moment.getMonth(), moment.getDate() - offset));
}

const emptyKind = (): KindDay => ({ done: 0, snoozed: 0, first: null, last: null });

const count = (value: unknown) =>
  typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
const moment = (value: unknown) =>
  typeof value === 'number' && Number.isFinite(value) ? value : null;

function readKind(value: unknown): KindDay {
  if (typeof value !== 'object' || value === null) return emptyKind();
  const entry = value as Record<string, unknown>;
  return {
    done: count(entry.done),
    snoozed: count(entry.snoozed),
    first: moment(entry.first),
    last: moment(entry.last),
  };
}

/** Parses the stored text; null when it is not a history at all. */
function parseHistory(text: string): History | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return null;
  const history: History = {};
  for (const [key, value] of Object.entries(parsed)) {
    if (!/^\d{4}-\d{2}-\d{2}$/.test(key) || typeof value !== 'object' || value === null) continue;
    const day = value as Record<string, unknown>;
    history[key] = { water: readKind(day.water), stand: readKind(day.stand) };
  }
  return history;
}

function loadHistory(): History {
  const text = webStorage().getItem(HISTORY_KEY);
  return text === null ? {} : (parseHistory(text) ?? {});
}

/** The stored history, or a fresh one; an unreadable text is set aside, not overwritten. */
function loadForWriting(): History {
  const storage = webStorage();
  const text = storage.getItem(HISTORY_KEY);
  if (text === null) return {};
  const parsed = parseHistory(text);
  if (parsed) return parsed;
  storage.setItem(UNREADABLE_HISTORY_KEY, text);
  return {};
}

/**
 * Drops the days more than HISTORY_DAYS before `now`, except those of a
 * streak still running. A pruning that would leave no day but `added` (a
 * clock far ahead, or the first record after a long break) drops nothing:
 * the next record, on a clock that agrees with the days kept, prunes them.
 */
function prune(history: History, now: Date, added: string | null): void {
  let oldest = daysBefore(now, HISTORY_DAYS);
  for (const running of [currentRun(history, 'water', now), currentRun(history, 'stand', now)]) {
    if (running.first !== null && running.first < oldest) oldest = running.first;
  }
  const days = Object.keys(history);
  const gone = days.filter((key) => key < oldest);
  const kept = days.filter((key) => key >= oldest && key !== added);
  if (gone.length > 0 && kept.length === 0) return;
  for (const key of gone) delete history[key];
}

/** While a merge of many past records runs, pruning waits for its end. */
let merging = false;

/**
 * Counts `what` on the day of `at`; what is pruned is measured from `now`,
 * so a record stamped far ahead (a clock that was wrong) cannot age out the
 * days before it.
 */
function record(kind: ReminderKind, what: 'done' | 'snoozed', at: Date, now: Date): void {
  const history = loadForWriting();
  const key = dayKey(at);
  const day = history[key] ?? { water: emptyKind(), stand: emptyKind() };
  const entry = day[kind];
  if (what === 'done') {
    const moment = at.getTime();
    entry.done += 1;
    // A merged record may be older than one counted live: keep the day's span.
    entry.first = entry.first === null ? moment : Math.min(entry.first, moment);
    entry.last = entry.last === null ? moment : Math.max(entry.last, moment);
  } else {
    entry.snoozed += 1;
  }
  history[key] = day;
  if (!merging) prune(history, now, key);
  webStorage().setItem(HISTORY_KEY, JSON.stringify(history));
}

/**
 * Runs `work`, which records past moments one by one (a merge of the back
 * end's journal), and prunes once at its end: a record merged before the
 * later ones that join its days to today must not cut a running streak.
 */
export function recordingPastActivity(work: () => void): void {
  merging = true;
  try {
    work();
  } finally {
    merging = false;
    try {
      const history = loadForWriting();
      prune(history, new Date(), null);
      webStorage().setItem(HISTORY_KEY, JSON.stringify(history));
    } catch (error) {
      console.error('Error recording activity history:', error);
    }
  }
}

/**
 * Adds a completion or a snooze to the record of the day of `at` (today by
 * default). The running totals are already written by then; a history that
 * cannot be written is reported and leaves them as they are.
 */
export function recordDailyActivity(
  kind: ReminderKind,
  what: 'done' | 'snoozed',
  at: Date = new Date(),
): void {
  try {
    record(kind, what, at, new Date());
  } catch (error) {
    console.error('Error recording activity history:', error);
  }
}

interface WeekInfo {
  firstDay?: number;
}

/**
 * The first day of the week where the user lives, 1 (Monday) to 7 (Sunday),
 * as the locale says; Monday when the engine cannot tell.
 */
export function weekStartDay(locale: string = navigator.language): number {
  try {
    const known = new Intl.Locale(locale) as Intl.Locale & {
      getWeekInfo?: () => WeekInfo;
      weekInfo?: WeekInfo;
    };
    const first = known.getWeekInfo?.().firstDay ?? known.weekInfo?.firstDay;
    return typeof first === 'number' && first >= 1 && first <= 7 ? first : 1;
  } catch {
    return 1;
  }
}

/**
 * The unbroken run of days with a completion that ends today, or yesterday
 * while today has none yet: its length and its first day.
 */
function currentRun(
  history: History,
  kind: ReminderKind,
  now: Date,
): { length: number; first: string | null } {
  const done = (offset: number) => (history[daysBefore(now, offset)]?.[kind].done ?? 0) > 0;
  let offset = done(0) ? 0 : 1;
  let length = 0;
  while (done(offset)) {
    length += 1;
    offset += 1;
  }
  return { length, first: length > 0 ? daysBefore(now, offset - 1) : null };
}

function summarise(history: History, kind: ReminderKind, now: Date): KindSummary {
  const on = (offset: number) => history[daysBefore(now, offset)]?.[kind] ?? emptyKind();
  const today = on(0);
  let week = 0;
  const daysIntoWeek = (now.getDay() - (weekStartDay() % 7) + 7) % 7;
  for (let offset = 0; offset <= daysIntoWeek; offset += 1) week += on(offset).done;
  const streak = currentRun(history, kind, now).length;
  const averageGapMinutes =
    today.done >= 2 && today.first !== null && today.last !== null
      ? (today.last - today.first) / (today.done - 1) / 60000
      : null;
  return { today: today.done, week, streak, snoozedToday: today.snoozed, averageGapMinutes };
}

/** Today's, this week's and the streak's figures for both kinds. */
export function readActivitySummary(now: Date = new Date()): ActivitySummary {
  let history: History;
  try {
    history = loadHistory();
  } catch (error) {
    console.error('Error reading activity history:', error);
    history = {};
  }
  return { water: summarise(history, 'water', now), stand: summarise(history, 'stand', now) };
}

export interface DayRecord {
  /** The local calendar day, YYYY-MM-DD. */
  day: string;
  water: { done: number; snoozed: number };
  stand: { done: number; snoozed: number };
}

function readHistorySafely(): History {
  try {
    return loadHistory();
  } catch (error) {
    console.error('Error reading activity history:', error);
    return {};
  }
}

/** The last `count` local days up to and including the day of `now`, oldest first; empty days read 0. */
export function readRecentDays(count: number, now: Date = new Date()): DayRecord[] {
  const history = readHistorySafely();
  const days: DayRecord[] = [];
  for (let offset = count - 1; offset >= 0; offset -= 1) {
    const day = daysBefore(now, offset);
    const entry = history[day];
    days.push({
      day,
      water: { done: entry?.water.done ?? 0, snoozed: entry?.water.snoozed ?? 0 },
      stand: { done: entry?.stand.done ?? 0, snoozed: entry?.stand.snoozed ?? 0 },
    });
  }
  return days;
}

/** Every stored day, oldest first. */
export function readAllDays(): DayRecord[] {
  const history = readHistorySafely();
  return Object.keys(history)
    .sort()
    .map((day) => ({
      day,
      water: { done: history[day].water.done, snoozed: history[day].water.snoozed },
      stand: { done: history[day].stand.done, snoozed: history[day].stand.snoozed },
    }));
}
