import { bridge } from '../../bridge';
import type { QuorvilBridge } from '../../bridge';
import {
  getQuietHoursEnabled,
  getQuietHoursEnd,
  getQuietHoursStart,
  getStandEnabled,
  getStandInterval,
  getWaterEnabled,
  getWaterInterval,
  getWorkHoursEnabled,
  getWorkHoursEnd,
  getWorkHoursStart,
} from '../../settings_store';
import { getPauseState } from '../../reminders/pause';
import type { PauseState } from '../../reminders/pause';
import { getRecentReminders } from '../../reminders/recent';
import type { RecentReminder } from '../../reminders/recent';
import { getReminderSchedule } from '../../reminders/schedule';
import type { ReceivedSchedule } from '../../reminders/schedule';

export interface DashboardSettings {
  waterEnabled: boolean;
  standEnabled: boolean;
  waterInterval: number;
  standInterval: number;
  quietHoursEnabled: boolean;
  quietHoursStart: string;
  quietHoursEnd: string;
  workHoursEnabled: boolean;
  workHoursStart: string;
  workHoursEnd: string;
}

export const INITIAL_SETTINGS: DashboardSettings = {
  waterEnabled: true,
  standEnabled: true,
  waterInterval: 30,
  standInterval: 60,
  quietHoursEnabled: true,
  quietHoursStart: '22:00',
  quietHoursEnd: '07:00',
  workHoursEnabled: false,
  workHoursStart: '09:00',
  workHoursEnd: '18:00',
};

export async function readSettings(): Promise<DashboardSettings> {
  const [
    waterEnabled,
    standEnabled,
    waterInterval,
    standInterval,
    quietHoursEnabled,
    quietHoursStart,
    quietHoursEnd,
    workHoursEnabled,
    workHoursStart,
    workHoursEnd,
  ] = await Promise.all([
    getWaterEnabled(),
    getStandEnabled(),
    getWaterInterval(),
    getStandInterval(),
    getQuietHoursEnabled(),
    getQuietHoursStart(),
    getQuietHoursEnd(),
    getWorkHoursEnabled(),
    getWorkHoursStart(),
    getWorkHoursEnd(),
  ]);
  return {
    waterEnabled,
    standEnabled,
    waterInterval,
    standInterval,
    quietHoursEnabled,
    quietHoursStart,
    quietHoursEnd,
    workHoursEnabled,
    workHoursStart,
    workHoursEnd,
  };
}

/** What the dashboard shows from the store and the back end, as read once. */
export interface DashboardRead {
  settings: DashboardSettings;
  schedule: ReceivedSchedule | null;
  pause: PauseState | null;
  recent: RecentReminder[] | null;
  /** When the answers were all in (milliseconds since 1970). */
  readAt: number;
}

/** How long showing the page waits for its first read before drawing without it. */
export const READ_AHEAD_WAIT_MS = 300;
/** A first read older than this is not used: the page reads afresh instead. */
export const READ_AHEAD_FRESH_MS = 5000;

interface Reading {
  /** The back end asked; a read from another one (tests swap it) is not used. */
  owner: QuorvilBridge;
  answer: Promise<void>;
  read: DashboardRead | null;
}

let reading: Reading | null = null;

function startReading(owner: QuorvilBridge): Reading {
  const started: Reading = { owner, answer: Promise.resolve(), read: null };
  started.answer = Promise.all([
    readSettings(),
    getReminderSchedule().then((schedule) =>
      schedule ? { schedule, receivedAt: Date.now() } : null,
    ),
    getPauseState(),
    getRecentReminders(),
  ])
    .then(([settings, schedule, pause, recent]) => {
      started.read = { settings, schedule, pause, recent, readAt: Date.now() };
    })
    .catch(() => {
      // The page reads again when it is shown.
    });
  return started;
}

/**
 * Reads what the dashboard shows before it is first drawn, so that a window
 * opened cold lays out and paints the page once, with its figures, instead of
 * once with placeholders and again when the answers come. Answers once the
 * read is in or after `READ_AHEAD_WAIT_MS`, whichever is first; never fails.
 */
export function readAhead(): Promise<void> {
  const owner = bridge();
  if (reading?.owner !== owner) reading = startReading(owner);
  let timer: ReturnType<typeof setTimeout> | undefined;
  const waited = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, READ_AHEAD_WAIT_MS);
  });
  return Promise.race([reading.answer, waited]).finally(() => clearTimeout(timer));
}

/**
 * The first read, if it is in and fresh, for the page being drawn now; it is
 * used once, and the next showing reads again.
 */
export function takeReadAhead(now = Date.now()): DashboardRead | null {
  const taken = reading;
  reading = null;
  if (!taken?.read || taken.owner !== bridge()) return null;
  return now - taken.read.readAt <= READ_AHEAD_FRESH_MS ? taken.read : null;
}
