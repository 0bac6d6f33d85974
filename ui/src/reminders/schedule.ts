import { useEffect, useState } from 'react';
import { invoke, listen } from '../bridge';
import type { ReminderKind } from './notifications';

/**
 * When the engine will next remind, as the engine itself sees it: asked with
 * `get_reminder_schedule` and kept current by the "reminder:schedule" event.
 * Nothing here guesses a time from the interval.
 */

export const REMINDER_SCHEDULE_EVENT = 'reminder:schedule';

export type ScheduleReason =
  'scheduled' | 'off' | 'quiet_hours' | 'snoozed' | 'paused' | 'outside_work_hours';

/** A desk condition a reminder that has fallen due waits for. */
export type HeldBy = 'away' | 'do_not_disturb' | 'full_screen';

/** How long a held reminder waits, in words. */
const HELD_UNTIL: Record<HeldBy, string> = {
  away: 'until you are back',
  do_not_disturb: 'until Do Not Disturb ends',
  full_screen: 'until full screen ends',
};

export interface KindSchedule {
  /** Seconds from the moment of the answer to the next reminder; null when none is due. */
  nextDueInSeconds: number | null;
  /** The next reminder's local clock time, "HH:MM". */
  nextDueLocal: string | null;
  reason: ScheduleReason;
  /** For a snooze, quiet hours, a pause or the time outside work hours, the local time it ends. */
  untilLocal: string | null;
  /** Seconds from the moment of the answer to that end, which tells its day. */
  untilInSeconds: number | null;
  /**
   * A reminder that has fallen due and waits for this condition to end; it
   * comes as soon as it does. Null when none waits.
   */
  held: HeldBy | null;
}

export type ReminderSchedule = Record<ReminderKind, KindSchedule>;

/** A schedule together with the moment (milliseconds since 1970) it was received. */
export interface ReceivedSchedule {
  schedule: ReminderSchedule;
  receivedAt: number;
}

const REASONS: readonly ScheduleReason[] = [
  'scheduled',
  'off',
  'quiet_hours',
  'snoozed',
  'paused',
  'outside_work_hours',
];
const CLOCK = /^([01]?\d|2[0-3]):[0-5]\d$/;

function clockText(value: unknown): string | null {
  return typeof value === 'string' && CLOCK.test(value) ? value : null;
}

function parseKind(value: unknown): KindSchedule | null {
  if (typeof value !== 'object' || value === null) return null;
  const entry = value as Record<string, unknown>;
  if (!REASONS.includes(entry.reason as ScheduleReason)) return null;
  return {
    nextDueInSeconds: secondsAhead(entry.next_due_in_seconds),
    nextDueLocal: clockText(entry.next_due_local),
    reason: entry.reason as ScheduleReason,
    untilLocal: clockText(entry.until_local),
    untilInSeconds: secondsAhead(entry.until_in_seconds),
    held: Object.hasOwn(HELD_UNTIL, entry.held as string) ? (entry.held as HeldBy) : null,
  };
}

function secondsAhead(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : null;
}

/** Reads the engine's answer; null when it is not a schedule at all. */
export function parseReminderSchedule(value: unknown): ReminderSchedule | null {
  if (typeof value !== 'object' || value === null) return null;
  const answer = value as Record<string, unknown>;
  const water = parseKind(answer.water);
  const stand = parseKind(answer.stand);
  return water && stand ? { water, stand } : null;
}

/** Asks the engine; null (and one console line) when it cannot say. */
export async function getReminderSchedule(): Promise<ReminderSchedule | null> {
  try {
    const schedule = parseReminderSchedule(await invoke('get_reminder_schedule'));
    if (!schedule) console.error('Error reading reminder schedule:', 'unexpected answer');
    return schedule;
  } catch (error) {
    console.error('Error reading reminder schedule:', error);
    return null;
  }
}

/** Calls `handler` with each new schedule the engine announces; the answer stops it. */
export async function onReminderScheduleChange(
  handler: (schedule: ReminderSchedule) => void,
): Promise<() => void> {
  return listen(REMINDER_SCHEDULE_EVENT, (event) => {
    const schedule = parseReminderSchedule(event.payload);
    if (schedule) handler(schedule);
  });
}

/**
 * An engine clock time ("09:06", "22:00") as the page writes times, in US
 * English whatever the system's language: "9:06 AM", "10:00 PM". Any other
 * text is shown as it is.
 */
export function usClock(text: string): string {
  if (!CLOCK.test(text)) return text;
  const [hours, minutes] = text.split(':').map(Number);
  return new Date(2000, 0, 1, hours, minutes).toLocaleTimeString('en-US', {
    hour: 'numeric',
    minute: '2-digit',
  });
}

/**
 * The local calendar day of a moment, as a count of days. Counted from its
 * date alone: a local midnight's instant, divided by a day, lands half way
 * between two counts where the zone is 12 hours ahead.
 */
function dayNumber(moment: Date): number {
  return Date.UTC(moment.getFullYear(), moment.getMonth(), moment.getDate()) / 86400000;
}

/**
 * A clock text with the day of `end` when that is not today: "9:00 AM",
 * "9:00 AM tomorrow", "9:00 AM on Mon, Mar 9".
 */
export function clockWithDay(clock: string, end: Date, now: Date): string {
  const days = dayNumber(end) - dayNumber(now);
  if (days <= 0) return clock;
  if (days === 1) return `${clock} tomorrow`;
  const day = end.toLocaleDateString('en-US', { weekday: 'short', month: 'short', day: 'numeric' });
  return `${clock} on ${day}`;
}

/** "in 12 min", "in 1 h 5 min", "in under a minute". */
export function formatCountdown(seconds: number): string {
  if (seconds < 60) return 'in under a minute';
  const minutes = Math.ceil(seconds / 60);
  if (minutes < 60) return `in ${minutes} min`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `in ${hours} h` : `in ${hours} h ${rest} min`;
}

/** Seconds left now of a countdown that was `seconds` at `receivedAt`. */
export function secondsLeft(seconds: number, receivedAt: number, now: number): number {
  return Math.max(0, seconds - Math.max(0, now - receivedAt) / 1000);
}

export interface ScheduleText {
  /**
   * The short state: "9:06 AM", "Paused", "Snoozed until 8:31 AM", "Quiet
   * until 7:00 AM", "Paused until 2:30 PM", "Work starts 9:00 AM", "Waiting".
   */
  headline: string;
  /**
   * The countdown of a scheduled reminder ("in 12 min"), or what a waiting
   * one waits for ("until Do Not Disturb ends"), else null.
   */
  countdown: string | null;
}

/** How one kind's schedule reads at the moment `now`. */
export function describeKindSchedule(
  entry: KindSchedule,
  receivedAt: number,
  now: number,
): ScheduleText {
  // The end of what holds the reminder back, with its day when that is not today.
  const until = entry.untilLocal && usClock(entry.untilLocal);
  const end =
    until && entry.untilInSeconds !== null
      ? clockWithDay(until, new Date(receivedAt + entry.untilInSeconds * 1000), new Date(now))
      : until;
  if (entry.held && entry.reason !== 'off') {
    return { headline: 'Waiting', countdown: HELD_UNTIL[entry.held] };
  }
  switch (entry.reason) {
    case 'off':
      return { headline: 'Paused', countdown: null };
    case 'snoozed':
      return { headline: end ? `Snoozed until ${end}` : 'Snoozed', countdown: null };
    case 'quiet_hours':
      return { headline: end ? `Quiet until ${end}` : 'Quiet hours', countdown: null };
    case 'paused':
      return { headline: end ? `Paused until ${end}` : 'Paused', countdown: null };
    case 'outside_work_hours':
      return { headline: end ? `Work starts ${end}` : 'Outside work hours', countdown: null };
    case 'scheduled':
      return {
        headline: entry.nextDueLocal ? usClock(entry.nextDueLocal) : 'Scheduled',
        countdown:
          entry.nextDueInSeconds === null
            ? null
            : formatCountdown(secondsLeft(entry.nextDueInSeconds, receivedAt, now)),
      };
  }
}

/**
 * One line for a kind: "Next water 9:06 AM · in 12 min", "Snoozed until 8:31
 * AM", "Paused", "Water waiting until Do Not Disturb ends".
 */
export function scheduleLine(
  kind: ReminderKind,
  entry: KindSchedule,
  receivedAt: number,
  now: number,
): string {
  const text = describeKindSchedule(entry, receivedAt, now);
  if (entry.held && entry.reason !== 'off') {
    return `${kind === 'water' ? 'Water' : 'Stand'} waiting ${text.countdown}`;
  }
  if (entry.reason !== 'scheduled') return text.headline;
  const next = `Next ${kind} ${text.headline}`;
  return text.countdown ? `${next} · ${text.countdown}` : next;
}

/**
 * The kind whose reminder comes first, when that one is counting down; null
 * when neither is, or when one held back (snoozed, say) comes before the
 * other's countdown ends. One that has fallen due and waits comes before
 * any; a tie goes to water.
 */
export function nextScheduledKind(schedule: ReminderSchedule): ReminderKind | null {
  for (const kind of ['water', 'stand'] as const) {
    if (schedule[kind].held && schedule[kind].reason !== 'off') return kind;
  }
  const due = (kind: ReminderKind) => {
    const entry = schedule[kind];
    return entry.reason !== 'off' && entry.nextDueInSeconds !== null
      ? entry.nextDueInSeconds
      : null;
  };
  const water = due('water');
  const stand = due('stand');
  let first: ReminderKind | null;
  if (water === null) first = stand === null ? null : 'stand';
  else if (stand === null) first = 'water';
  else first = stand < water ? 'stand' : 'water';
  return first && schedule[first].reason === 'scheduled' ? first : null;
}

export const SCHEDULE_TICK_MS = 60000;

/**
 * The schedule for a page: read when the page appears, replaced by each
 * announced change, and re-drawn once a minute (only while the document is
 * visible) so the countdown moves on. `now` is the moment of the last draw.
 * `initial`, a schedule read just before, is shown until the page's own read.
 */
export function useReminderSchedule(initial: ReceivedSchedule | null = null): {
  received: ReceivedSchedule | null;
  now: number;
  failed: boolean;
} {
  const [received, setReceived] = useState<ReceivedSchedule | null>(initial);
  const [failed, setFailed] = useState(false);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    let live = true;
    let stop: (() => void) | null = null;
    const take = (schedule: ReminderSchedule) => {
      if (!live) return;
      const at = Date.now();
      setReceived({ schedule, receivedAt: at });
      setNow(at);
      setFailed(false);
    };
    onReminderScheduleChange(take)
      .then((unlisten) => {
        if (live) stop = unlisten;
        else unlisten();
      })
      .catch((error: unknown) => console.error('Error listening for schedule changes:', error));
    void getReminderSchedule().then((schedule) => {
      if (schedule) take(schedule);
      else if (live) setFailed(true);
    });
    return () => {
      live = false;
      stop?.();
    };
  }, []);

  useEffect(() => {
    let timer: number | undefined;
    const start = () => {
      window.clearInterval(timer);
      timer = undefined;
      if (document.visibilityState === 'hidden') return;
      setNow(Date.now());
      timer = window.setInterval(() => setNow(Date.now()), SCHEDULE_TICK_MS);
    };
    start();
    document.addEventListener('visibilitychange', start);
    return () => {
      window.clearInterval(timer);
      document.removeEventListener('visibilitychange', start);
    };
  }, []);

  return { received, now, failed };
}
