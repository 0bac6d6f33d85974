import { bridge, listen, settingsFile } from '../bridge';
import type { QuorvilBridge, Unlisten } from '../bridge';

/**
 * The user's settings, kept in "settings.json" by the platform's key-value
 * store. Getters answer the default when a key is absent or holds null;
 * setters set the key and then save the file, every time.
 */

export const SETTINGS_FILE = 'settings.json';

export const SETTINGS_KEYS = {
  ONBOARDING_COMPLETED: 'onboarding_completed',
  FIRST_LAUNCH: 'first_launch',
  START_AT_LOGIN: 'start_at_login',
  WATER_INTERVAL: 'water_interval',
  STAND_INTERVAL: 'stand_interval',
  SNOOZE_DURATION: 'snooze_duration',
  QUIET_HOURS_ENABLED: 'quiet_hours_enabled',
  QUIET_HOURS_START: 'quiet_hours_start',
  QUIET_HOURS_END: 'quiet_hours_end',
  AUTO_UPDATE_ENABLED: 'auto_update_enabled',
  LAST_UPDATE_CHECK: 'last_update_check',
  WORK_HOURS_ENABLED: 'work_hours_enabled',
  WORK_HOURS_START: 'work_hours_start',
  WORK_HOURS_END: 'work_hours_end',
  WORK_DAYS: 'work_days',
  PAUSED_UNTIL: 'paused_until',
  SMART_PAUSE_ENABLED: 'smart_pause_enabled',
  SNOOZE_COMEBACK_ENABLED: 'snooze_comeback_enabled',
  KEEP_REMINDERS_ON_SCREEN: 'keep_reminders_on_screen',
} as const;

export const SETTINGS_DEFAULTS = {
  WATER_INTERVAL: 30,
  STAND_INTERVAL: 60,
  SNOOZE_DURATION: 5,
  QUIET_HOURS_START: '22:00',
  QUIET_HOURS_END: '07:00',
  START_AT_LOGIN: true,
  AUTO_UPDATE_ENABLED: true,
  KEEP_REMINDERS_ON_SCREEN: false,
} as const;

/** The days of the week as work hours name them, Monday first. */
export const WEEK_DAYS = ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'] as const;
export type WeekDay = (typeof WEEK_DAYS)[number];

/** Work hours as a fresh install has them: off, 09:00 to 18:00, Monday to Friday. */
export const WORK_HOURS_DEFAULTS = {
  ENABLED: false,
  START: '09:00',
  END: '18:00',
  DAYS: ['mon', 'tue', 'wed', 'thu', 'fri'] as readonly WeekDay[],
} as const;

/** A handle on the loaded settings file. */
export interface SettingsStore {
  get<T>(key: string): Promise<T | null>;
  /** The value and whether the key is present at all. */
  entry<T>(key: string): Promise<[T | null, boolean]>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<void>;
  save(): Promise<void>;
}

function storeFor(rid: number): SettingsStore {
  return {
    async get<T>(key: string) {
      const [value] = await settingsFile.get<T>(rid, key);
      return value;
    },
    entry: <T>(key: string) => settingsFile.get<T>(rid, key),
    set: (key, value) => settingsFile.set(rid, key, value),
    delete: (key) => settingsFile.delete(rid, key),
    save: () => settingsFile.save(rid),
  };
}

let loaded: { owner: QuorvilBridge; store: Promise<SettingsStore> } | null = null;

/** Loads "settings.json" on first use and keeps the handle for the life of the page. */
export function getSettingsStore(): Promise<SettingsStore> {
  const owner = bridge();
  if (!loaded || loaded.owner !== owner) {
    const store = settingsFile.load(SETTINGS_FILE).then(storeFor);
    loaded = { owner, store };
    // A failed load is not kept, so the next read tries again.
    store.catch(() => {
      if (loaded?.store === store) loaded = null;
    });
  }
  return loaded.store;
}

async function read<T>(key: string, fallback: T): Promise<T> {
  const store = await getSettingsStore();
  const value = await store.get<T>(key);
  return value ?? fallback;
}

/**
 * Like `read`, for the keys the back end also reads at start-up: a value of
 * the wrong shape gives the default, as it does there, so the page never
 * shows what the reminders are not using.
 */
async function readChecked<T>(
  key: string,
  fallback: T,
  check: (value: unknown) => T | undefined,
): Promise<T> {
  const store = await getSettingsStore();
  const value = await store.get<unknown>(key);
  return check(value) ?? fallback;
}

const CLOCK_TEXT = /^([01]\d|2[0-3]):[0-5]\d$/;

/** Whether a text is a time of day as the time fields give it: "HH:MM", 24-hour. */
export function isClockText(value: unknown): value is string {
  return typeof value === 'string' && CLOCK_TEXT.test(value);
}

const asBoolean = (value: unknown) => (typeof value === 'boolean' ? value : undefined);
const asClock = (value: unknown) => (isClockText(value) ? value : undefined);

/** Days in week order, each once; undefined when the list names anything that is not a day. */
export function normalizeWorkDays(value: unknown): WeekDay[] | undefined {
  if (!Array.isArray(value)) return undefined;
  if (!value.every((day) => WEEK_DAYS.includes(day as WeekDay))) return undefined;
  return WEEK_DAYS.filter((day) => value.includes(day));
}

/** The longest interval the interface offers, in minutes. */
export const MAX_INTERVAL = 120;

/**
 * A stored interval as the back end reads it: whole minutes, held to 1 ..
 * MAX_INTERVAL; undefined when the value is not a whole number.
 */
export function normalizeInterval(value: unknown): number | undefined {
  if (typeof value !== 'number' || !Number.isInteger(value)) return undefined;
  return Math.min(MAX_INTERVAL, Math.max(1, value));
}

/** The snooze lengths the interface offers, in minutes. */
export const SNOOZE_MINUTES = [5, 10, 15] as const;

/**
 * A stored snooze length as the engine takes it (the back end reads the file
 * the same way): the nearest length offered; undefined when it is not a
 * whole number.
 */
export function normalizeSnooze(value: unknown): number | undefined {
  if (typeof value !== 'number' || !Number.isInteger(value)) return undefined;
  return SNOOZE_MINUTES.reduce((best, choice) =>
    Math.abs(choice - value) < Math.abs(best - value) ? choice : best,
  );
}

const asMoment = (value: unknown) =>
  typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : undefined;

/**
 * Sets the keys and saves the file once. When that fails each key already set
 * gets its former value back in the loaded store too (an absent key is
 * removed again), so a later save of another key does not write values the
 * user was told were not saved.
 */
async function writeAll(values: Record<string, unknown>): Promise<void> {
  const store = await getSettingsStore();
  const changed: [key: string, before: unknown, present: boolean][] = [];
  try {
    for (const [key, value] of Object.entries(values)) {
      const [before, present] = await store.entry(key);
      await store.set(key, value);
      changed.push([key, before, present]);
    }
    await store.save();
  } catch (error) {
    for (const [key, before, present] of changed) {
      try {
        if (present) await store.set(key, before);
        else await store.delete(key);
      } catch (restoreError) {
        console.error('Error restoring an unsaved setting:', restoreError);
      }
    }
    throw error;
  }
}

/** Sets a key and saves the file; a failed save leaves the key as it was. */
const write = (key: string, value: unknown) => writeAll({ [key]: value });

const K = SETTINGS_KEYS;
const D = SETTINGS_DEFAULTS;

export const getOnboardingCompleted = () =>
  readChecked<boolean>(K.ONBOARDING_COMPLETED, false, asBoolean);
export const setOnboardingCompleted = (completed: boolean) =>
  write(K.ONBOARDING_COMPLETED, completed);

export const setFirstLaunch = (firstLaunch: boolean) => write(K.FIRST_LAUNCH, firstLaunch);

export const getStartAtLogin = () =>
  readChecked<boolean>(K.START_AT_LOGIN, D.START_AT_LOGIN, asBoolean);
export const setStartAtLogin = (enabled: boolean) => write(K.START_AT_LOGIN, enabled);

export const getWaterEnabled = () => readChecked<boolean>('water_enabled', true, asBoolean);
export const setWaterEnabled = (enabled: boolean) => write('water_enabled', enabled);

export const getStandEnabled = () => readChecked<boolean>('stand_enabled', true, asBoolean);
export const setStandEnabled = (enabled: boolean) => write('stand_enabled', enabled);

export const getWaterInterval = () =>
  readChecked<number>(K.WATER_INTERVAL, D.WATER_INTERVAL, normalizeInterval);
export const setWaterInterval = (minutes: number) => write(K.WATER_INTERVAL, minutes);

export const getStandInterval = () =>
  readChecked<number>(K.STAND_INTERVAL, D.STAND_INTERVAL, normalizeInterval);
export const setStandInterval = (minutes: number) => write(K.STAND_INTERVAL, minutes);

export const getSnoozeDuration = () =>
  readChecked<number>(K.SNOOZE_DURATION, D.SNOOZE_DURATION, normalizeSnooze);
export const setSnoozeDuration = (minutes: number) => write(K.SNOOZE_DURATION, minutes);

export const getQuietHoursEnabled = () =>
  readChecked<boolean>(K.QUIET_HOURS_ENABLED, true, asBoolean);
export const setQuietHoursEnabled = (enabled: boolean) => write(K.QUIET_HOURS_ENABLED, enabled);

export const getQuietHoursStart = () => read<string>(K.QUIET_HOURS_START, D.QUIET_HOURS_START);
export const setQuietHoursStart = (time: string) => write(K.QUIET_HOURS_START, time);

export const getQuietHoursEnd = () => read<string>(K.QUIET_HOURS_END, D.QUIET_HOURS_END);
export const setQuietHoursEnd = (time: string) => write(K.QUIET_HOURS_END, time);

export const getAutoUpdateEnabled = () =>
  readChecked<boolean>(K.AUTO_UPDATE_ENABLED, D.AUTO_UPDATE_ENABLED, asBoolean);
export const setAutoUpdateEnabled = (enabled: boolean) => write(K.AUTO_UPDATE_ENABLED, enabled);

/** "Keep reminders on screen until I answer": the back end reads it for every reminder. */
export const getKeepRemindersOnScreen = () =>
  readChecked<boolean>(K.KEEP_REMINDERS_ON_SCREEN, D.KEEP_REMINDERS_ON_SCREEN, asBoolean);
export const setKeepRemindersOnScreen = (keep: boolean) => write(K.KEEP_REMINDERS_ON_SCREEN, keep);

export const getLastUpdateCheck = () => read<number | null>(K.LAST_UPDATE_CHECK, null);
export const setLastUpdateCheck = (millis: number) => write(K.LAST_UPDATE_CHECK, millis);

export const getWorkHoursEnabled = () =>
  readChecked<boolean>(K.WORK_HOURS_ENABLED, WORK_HOURS_DEFAULTS.ENABLED, asBoolean);
export const setWorkHoursEnabled = (enabled: boolean) => write(K.WORK_HOURS_ENABLED, enabled);
export const getWorkHoursStart = () =>
  readChecked<string>(K.WORK_HOURS_START, WORK_HOURS_DEFAULTS.START, asClock);
export const setWorkHoursStart = (time: string) => write(K.WORK_HOURS_START, time);
export const getWorkHoursEnd = () =>
  readChecked<string>(K.WORK_HOURS_END, WORK_HOURS_DEFAULTS.END, asClock);
export const setWorkHoursEnd = (time: string) => write(K.WORK_HOURS_END, time);
export const getWorkDays = () =>
  readChecked<WeekDay[]>(K.WORK_DAYS, [...WORK_HOURS_DEFAULTS.DAYS], normalizeWorkDays);
/** Stores the days in week order, each once. */
export const setWorkDays = (days: readonly WeekDay[]) =>
  write(K.WORK_DAYS, normalizeWorkDays(days) ?? days);
export const getSmartPauseEnabled = () =>
  readChecked<boolean>(K.SMART_PAUSE_ENABLED, false, asBoolean);
export const setSmartPauseEnabled = (enabled: boolean) => write(K.SMART_PAUSE_ENABLED, enabled);
export const getSnoozeComebackEnabled = () =>
  readChecked<boolean>(K.SNOOZE_COMEBACK_ENABLED, false, asBoolean);
export const setSnoozeComebackEnabled = (enabled: boolean) =>
  write(K.SNOOZE_COMEBACK_ENABLED, enabled);
/**
 * When a pause started from the tray or the dashboard ends (milliseconds since
 * 1970), or null. The back end writes it; the page only reads it.
 */
export const getPausedUntil = () => readChecked<number | null>(K.PAUSED_UNTIL, null, asMoment);

/**
 * Sends the user back through setup; touches only the two onboarding flags,
 * one save. A failed save leaves both as they were.
 */
export const resetOnboarding = () =>
  writeAll({ [K.ONBOARDING_COMPLETED]: false, [K.FIRST_LAUNCH]: true });

/** The event the back end sends when it changed a stored setting itself (a reminder switched from the tray). */
export const SETTING_CHANGED_EVENT = 'settings:changed';

export interface SettingChange {
  key: string;
  value: unknown;
}

/**
 * Calls `handler` for each setting the back end changes while the page is
 * loaded; the store already holds the new value. The answer stops it.
 */
export function onSettingChanged(handler: (change: SettingChange) => void): Promise<Unlisten> {
  return listen<SettingChange>(SETTING_CHANGED_EVENT, (event) => {
    const change = event.payload;
    if (typeof change === 'object' && change !== null && typeof change.key === 'string') {
      handler({ key: change.key, value: change.value });
    }
  });
}
