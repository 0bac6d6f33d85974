import {
  setEngineQuietHoursEnabled,
  setEngineQuietHoursEnd,
  setEngineQuietHoursStart,
  setEngineSnoozeDuration,
  setEngineStandEnabled,
  setEngineStandInterval,
  setEngineWaterEnabled,
  setEngineWaterInterval,
  setEngineSmartPauseEnabled,
  setEngineSnoozeComebackEnabled,
  setEngineWorkDays,
  setEngineWorkHoursEnabled,
  setEngineWorkHoursEnd,
  setEngineWorkHoursStart,
} from '../reminders/engine_commands';
import type { Unlisten } from '../bridge';
import * as settings from './settings_store';

/**
 * The reminder settings the engine keeps a copy of: how each is read, stored
 * and sent. A change follows three steps, each waiting for the one before:
 * show it, store it, send it. A failed store sends nothing.
 */

interface ReminderSetting<T> {
  key: string;
  read: () => Promise<T>;
  store: (value: T) => Promise<void>;
  send: (value: T) => Promise<void>;
}

function setting<T>(
  key: string,
  read: () => Promise<T>,
  store: (value: T) => Promise<void>,
  send: (value: T) => Promise<void>,
): ReminderSetting<T> {
  return { key, read, store, send };
}

/** In the order the engine is brought up to date at start-up. */
export const REMINDER_SETTINGS = {
  waterEnabled: setting(
    'water_enabled',
    settings.getWaterEnabled,
    settings.setWaterEnabled,
    setEngineWaterEnabled,
  ),
  standEnabled: setting(
    'stand_enabled',
    settings.getStandEnabled,
    settings.setStandEnabled,
    setEngineStandEnabled,
  ),
  waterInterval: setting(
    'water_interval',
    settings.getWaterInterval,
    settings.setWaterInterval,
    setEngineWaterInterval,
  ),
  standInterval: setting(
    'stand_interval',
    settings.getStandInterval,
    settings.setStandInterval,
    setEngineStandInterval,
  ),
  snoozeDuration: setting(
    'snooze_duration',
    settings.getSnoozeDuration,
    settings.setSnoozeDuration,
    setEngineSnoozeDuration,
  ),
  quietHoursEnabled: setting(
    'quiet_hours_enabled',
    settings.getQuietHoursEnabled,
    settings.setQuietHoursEnabled,
    setEngineQuietHoursEnabled,
  ),
  quietHoursStart: setting(
    'quiet_hours_start',
    settings.getQuietHoursStart,
    settings.setQuietHoursStart,
    setEngineQuietHoursStart,
  ),
  quietHoursEnd: setting(
    'quiet_hours_end',
    settings.getQuietHoursEnd,
    settings.setQuietHoursEnd,
    setEngineQuietHoursEnd,
  ),
  workHoursEnabled: setting(
    'work_hours_enabled',
    settings.getWorkHoursEnabled,
    settings.setWorkHoursEnabled,
    setEngineWorkHoursEnabled,
  ),
  workHoursStart: setting(
    'work_hours_start',
    settings.getWorkHoursStart,
    settings.setWorkHoursStart,
    setEngineWorkHoursStart,
  ),
  workHoursEnd: setting(
    'work_hours_end',
    settings.getWorkHoursEnd,
    settings.setWorkHoursEnd,
    setEngineWorkHoursEnd,
  ),
  workDays: setting<settings.WeekDay[]>(
    'work_days',
    settings.getWorkDays,
    settings.setWorkDays,
    setEngineWorkDays,
  ),
  smartPauseEnabled: setting(
    'smart_pause_enabled',
    settings.getSmartPauseEnabled,
    settings.setSmartPauseEnabled,
    setEngineSmartPauseEnabled,
  ),
  snoozeComebackEnabled: setting(
    'snooze_comeback_enabled',
    settings.getSnoozeComebackEnabled,
    settings.setSnoozeComebackEnabled,
    setEngineSnoozeComebackEnabled,
  ),
};

type Settings = typeof REMINDER_SETTINGS;
export type ReminderSettingName = keyof Settings;
export type ReminderSettingValue<N extends ReminderSettingName> =
  Settings[N] extends ReminderSetting<infer T> ? T : never;

/**
 * Applies a change of a reminder setting: `show` first (the control updates at
 * once), then the store, then the engine. Failures reach the caller; a failed
 * store sends nothing.
 */
export async function changeReminderSetting<N extends ReminderSettingName>(
  name: N,
  value: ReminderSettingValue<N>,
  show: (value: ReminderSettingValue<N>) => void = () => {},
): Promise<void> {
  const entry = REMINDER_SETTINGS[name] as unknown as ReminderSetting<ReminderSettingValue<N>>;
  show(value);
  await entry.store(value);
  await entry.send(value);
}

/** What became of a change: kept everywhere, not stored (and shown back), or stored but not sent. */
export type ChangeOutcome = { ok: true } | { ok: false; stage: 'store' | 'send'; error: unknown };

/**
 * Like `changeReminderSetting`, but never rejects: a change that could not be
 * stored is shown back as `previous` (the value on disk), and the outcome says
 * which step failed so the page can tell the user.
 */
export async function applyReminderChange<N extends ReminderSettingName>(
  name: N,
  value: ReminderSettingValue<N>,
  previous: ReminderSettingValue<N>,
  show: (value: ReminderSettingValue<N>) => void,
): Promise<ChangeOutcome> {
  const entry = REMINDER_SETTINGS[name] as unknown as ReminderSetting<ReminderSettingValue<N>>;
  show(value);
  try {
    await entry.store(value);
  } catch (error) {
    show(previous);
    return { ok: false, stage: 'store', error };
  }
  try {
    await entry.send(value);
  } catch (error) {
    return { ok: false, stage: 'send', error };
  }
  return { ok: true };
}

/**
 * Brings the engine up to the stored choices, read as the back end read them
 * at start-up (the getters correct an interval outside 1–120 minutes or a
 * snooze length the interface does not offer the same way), so a stored 0
 * never means a reminder every second. Each failure writes one line; the others are still sent. The
 * settings are sent together, not one after another: a page that has just
 * loaded is reading its own data over the same bridge meanwhile.
 *
 * A setting changed elsewhere while this runs (a tray switch while the page
 * loads) may already be in the engine when this page's older value arrives:
 * each such setting is read and sent again once the others are sent.
 */
export async function sendStoredReminderSettings(): Promise<void> {
  const changed = new Set<string>();
  let stopWatching: Unlisten | null = null;
  try {
    stopWatching = await settings.onSettingChanged(({ key }) => changed.add(key));
  } catch (error) {
    console.error('Error watching stored reminder settings:', error);
  }
  try {
    let round = Object.values(REMINDER_SETTINGS) as ReminderSetting<unknown>[];
    // A few rounds: changes that keep coming are each sent by their own view.
    for (let pass = 0; pass < 3 && round.length > 0; pass += 1) {
      changed.clear();
      if (!(await sendEach(round))) return;
      round = round.filter((entry) => changed.has(entry.key));
    }
  } finally {
    stopWatching?.();
  }
}

/** Reads and sends `entries`; false (and one line) when the store cannot be read. */
async function sendEach(entries: ReminderSetting<unknown>[]): Promise<boolean> {
  let values: unknown[];
  try {
    values = await Promise.all(entries.map((entry) => entry.read()));
  } catch (error) {
    console.error('Error reading stored reminder settings:', error);
    return false;
  }
  await Promise.all(
    entries.map(async (entry, index) => {
      try {
        await entry.send(values[index]);
      } catch (error) {
        console.error(`Error sending stored ${entry.key}:`, error);
      }
    }),
  );
  return true;
}
