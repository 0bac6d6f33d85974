import type { BridgeChannel, BridgeEvent, ChannelReference, QuorvilBridge } from './types';

/**
 * An in-memory stand-in for the desktop back end. It answers the engine
 * commands and the plugin calls the interface makes, keeps a settings file,
 * records the notifications it was asked to show, and can be driven from tests
 * and from a plain browser: emit reminder events, deliver notification
 * actions, refuse a command, set the notification permission.
 */

export type PermissionState = 'granted' | 'denied' | 'default';

export interface MockCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface MockEngineState {
  water_enabled: boolean;
  stand_enabled: boolean;
  water_interval: number;
  stand_interval: number;
  snooze_duration: number;
  quiet_hours_enabled: boolean;
  quiet_hours_start: string;
  quiet_hours_end: string;
  water_snoozed: boolean;
  stand_snoozed: boolean;
  /** When each reminder's current interval started (milliseconds since 1970). */
  water_cycle_start: number;
  stand_cycle_start: number;
  /** When each snooze ends; null without one. */
  water_snoozed_until: number | null;
  stand_snoozed_until: number | null;
  work_hours_enabled: boolean;
  work_hours_start: string;
  work_hours_end: string;
  work_days: string[];
  smart_pause_enabled: boolean;
  snooze_comeback_enabled: boolean;
  /** When the pause ends (milliseconds since 1970); null without one. */
  paused_until: number | null;
}

/** Why a due reminder was not delivered, as "reminder:skipped" and the recent list name it. */
export type MockSkipReason =
  | 'off'
  | 'quiet_hours'
  | 'snoozed'
  | 'paused'
  | 'outside_work_hours'
  | 'away'
  | 'do_not_disturb'
  | 'full_screen'
  | 'not_shown';

/** One entry of `get_recent_reminders`. */
export interface MockRecentReminder {
  kind: 'water' | 'stand';
  at_ms: number;
  delivered: boolean;
  reason: MockSkipReason | null;
}

/** Which desktop condition sources exist, as `get_desk_sources` answers. */
export interface MockDeskSources {
  away: boolean;
  dnd: boolean;
  fullscreen: boolean;
}

export interface MockNotification {
  title: string;
  body: string;
  actionTypeId?: string;
  silent?: boolean;
  sound?: string;
}

export interface MockUpdate {
  version: string;
  currentVersion?: string;
  date?: string;
  body?: string;
  size?: number;
}

/** Initial state, also read from `window.__QUORVIL_MOCK_SETUP__` in a browser. */
export interface MockSetup {
  settings?: Record<string, unknown>;
  permission?: PermissionState;
  permissionRequestAnswer?: PermissionState;
  update?: MockUpdate | null;
  failures?: Record<string, string>;
  /** Records the back end journalled while no page was loaded. */
  activityJournal?: MockJournalRecord[];
  /** An update the back end's start-up check found and no page has shown yet. */
  pendingUpdate?: MockUpdate | null;
  /** Whether this copy can update itself (default true), as `get_update_support` answers. */
  selfUpdating?: boolean;
  /** Whether a tray host shows the app's icon (default true), as `get_tray_status` answers. */
  trayHost?: boolean;
  /** The back end's list of recent reminders, newest first. */
  recentReminders?: MockRecentReminder[];
  /** The desktop's condition sources (default: all three). */
  deskSources?: MockDeskSources;
}

export interface MockJournalRecord {
  seq: number;
  kind: 'water' | 'stand';
  action: 'done' | 'snoozed';
  at: number;
}

declare global {
  interface Window {
    __QUORVIL_MOCK__?: MockBackend;
    __QUORVIL_MOCK_SETUP__?: MockSetup;
  }
}

const APP_VERSION = '2.1.10';
/** The back end keeps this many recent reminders. */
export const RECENT_REMINDER_LIMIT = 50;
const WEEK_DAYS = ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'];
const SCHEDULE_CHANGING = new Set([
  'set_work_hours_enabled',
  'set_work_hours_start',
  'set_work_hours_end',
  'set_work_days',
  'set_water_enabled',
  'set_stand_enabled',
  'set_water_interval',
  'set_stand_interval',
  'set_quiet_hours_enabled',
  'set_quiet_hours_start',
  'set_quiet_hours_end',
  'snooze_next',
  'snooze_water',
  'snooze_stand',
  'reset_water',
  'reset_stand',
]);
const STORE_COMMANDS = new Set(['load', 'get', 'set', 'save', 'has', 'delete', 'keys', 'entries']);

export function defaultEngineState(): MockEngineState {
  return {
    water_enabled: true,
    stand_enabled: true,
    water_interval: 30,
    stand_interval: 60,
    snooze_duration: 5,
    quiet_hours_enabled: true,
    quiet_hours_start: '22:00',
    quiet_hours_end: '07:00',
    water_snoozed: false,
    stand_snoozed: false,
    water_cycle_start: Date.now(),
    stand_cycle_start: Date.now(),
    water_snoozed_until: null,
    stand_snoozed_until: null,
    work_hours_enabled: false,
    work_hours_start: '09:00',
    work_hours_end: '18:00',
    work_days: ['mon', 'tue', 'wed', 'thu', 'fri'],
    smart_pause_enabled: false,
    snooze_comeback_enabled: false,
    paused_until: null,
  };
}

/** "HH:MM" of a moment in local time. */
function localClock(moment: number): string {
  const date = new Date(moment);
  return `${String(date.getHours()).padStart(2, '0')}:${String(date.getMinutes()).padStart(2, '0')}`;
}

function minuteOfDay(text: string): number | null {
  const match = /^(\d{1,2}):(\d{2})$/.exec(text);
  return match ? Number(match[1]) * 60 + Number(match[2]) : null;
}

/** The first moment after `now` at which the local clock reads `text` ("HH:MM"). */
function nextLocalTime(text: string, now: number): number {
  const minute = minuteOfDay(text) ?? 7 * 60;
  const date = new Date(now);
  const next = new Date(
    date.getFullYear(),
    date.getMonth(),
    date.getDate(),
    Math.floor(minute / 60),
    minute % 60,
  );
  if (next.getTime() <= now) next.setDate(next.getDate() + 1);
  return next.getTime();
}

/** Whether a local moment is inside the work hours; always when they are off. */
function inWorkHours(engine: MockEngineState, moment: number): boolean {
  if (!engine.work_hours_enabled) return true;
  const start = minuteOfDay(engine.work_hours_start);
  const end = minuteOfDay(engine.work_hours_end);
  const date = new Date(moment);
  const now = date.getHours() * 60 + date.getMinutes();
  const today = WEEK_DAYS[(date.getDay() + 6) % 7];
  const yesterday = WEEK_DAYS[(date.getDay() + 5) % 7];
  const works = (day: string) => engine.work_days.includes(day);
  if (start === null || end === null || start === end) return works(today);
  if (start < end) return works(today) && now >= start && now < end;
  // Past midnight: the stretch belongs to the day it started on.
  return (works(today) && now >= start) || (works(yesterday) && now < end);
}

function pausedAt(engine: MockEngineState, now: number): boolean {
  return engine.paused_until !== null && engine.paused_until > now;
}

/** Whether a local moment lies in the quiet hours from `start` to `end` (which may wrap midnight). */
function inQuietHours(engine: MockEngineState, moment: number): boolean {
  if (!engine.quiet_hours_enabled) return false;
  const start = minuteOfDay(engine.quiet_hours_start);
  const end = minuteOfDay(engine.quiet_hours_end);
  if (start === null || end === null || start === end) return false;
  const date = new Date(moment);
  const now = date.getHours() * 60 + date.getMinutes();
  return start < end ? now >= start && now < end : now >= start || now < end;
}

/** The schedule of one kind as `get_reminder_schedule` answers it, worked out from the mock's state. */
function kindSchedule(engine: MockEngineState, kind: 'water' | 'stand', now: number) {
  const enabled = kind === 'water' ? engine.water_enabled : engine.stand_enabled;
  const interval = kind === 'water' ? engine.water_interval : engine.stand_interval;
  const cycleStart = kind === 'water' ? engine.water_cycle_start : engine.stand_cycle_start;
  const snoozedUntil = kind === 'water' ? engine.water_snoozed_until : engine.stand_snoozed_until;
  const none = {
    next_due_in_seconds: null,
    next_due_local: null,
    until_local: null,
    until_in_seconds: null,
    held: null,
  };
  if (!enabled || interval <= 0) return { ...none, reason: 'off' };
  if (pausedAt(engine, now)) {
    return {
      ...none,
      reason: 'paused',
      until_local: localClock(engine.paused_until!),
      until_in_seconds: Math.round((engine.paused_until! - now) / 1000),
    };
  }
  if (snoozedUntil !== null && snoozedUntil > now) {
    return {
      next_due_in_seconds: Math.round((snoozedUntil - now) / 1000),
      next_due_local: localClock(snoozedUntil),
      reason: 'snoozed',
      until_local: localClock(snoozedUntil),
      until_in_seconds: Math.round((snoozedUntil - now) / 1000),
      held: null,
    };
  }
  if (inQuietHours(engine, now)) {
    return { ...none, reason: 'quiet_hours', until_local: engine.quiet_hours_end };
  }
  if (!inWorkHours(engine, now)) {
    return { ...none, reason: 'outside_work_hours', until_local: engine.work_hours_start };
  }
  const period = interval * 60000;
  const passed = Math.max(0, now - cycleStart);
  const due = cycleStart + (Math.floor(passed / period) + 1) * period;
  return {
    next_due_in_seconds: Math.round((due - now) / 1000),
    next_due_local: localClock(due),
    reason: 'scheduled',
    until_local: null,
    until_in_seconds: null,
    held: null,
  };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function clone<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

function argument<T>(
  cmd: string,
  args: Record<string, unknown>,
  key: string,
  accepts: (value: unknown) => boolean,
  kind: string,
): T {
  const value = args[key];
  if (value === undefined) {
    throw `invalid args \`${key}\` for command \`${cmd}\`: command ${cmd} missing required key ${key}`;
  }
  if (!accepts(value)) {
    throw `invalid args \`${key}\` for command \`${cmd}\`: expected ${kind}`;
  }
  return value as T;
}

const isMinutes = (value: unknown) =>
  typeof value === 'number' && Number.isInteger(value) && value >= 0;
const isBoolean = (value: unknown) => typeof value === 'boolean';
const isString = (value: unknown) => typeof value === 'string';
const isDayList = (value: unknown) =>
  Array.isArray(value) && value.every((day) => WEEK_DAYS.includes(day as string));

export class MockBackend implements QuorvilBridge {
  /** Every call in the order it was made (`listen` included, as `plugin:event|listen`). */
  readonly calls: MockCall[] = [];
  engine: MockEngineState = defaultEngineState();
  /** The settings file as saved. */
  settingsFile: Record<string, unknown> = {};
  readonly notifications: MockNotification[] = [];
  readonly registeredActionTypes: unknown[] = [];
  readonly openedUrls: string[] = [];
  permission: PermissionState = 'granted';
  permissionRequestAnswer: PermissionState = 'granted';
  autostartEnabled = false;
  windowVisible = false;
  windowFocused = false;
  restarted = false;
  update: MockUpdate | null = null;
  /** The back end's activity journal: records not yet acknowledged. */
  activityJournal: MockJournalRecord[] = [];
  journalNext = 1;
  pendingUpdate: MockUpdate | null = null;
  /** Whether a page dismissed the notifications notice in this run. */
  noticeDismissed = false;
  selfUpdating = true;
  trayHost = true;
  /** What `get_recent_reminders` answers: newest first, at most RECENT_REMINDER_LIMIT. */
  recentReminders: MockRecentReminder[] = [];
  deskSources: MockDeskSources = { away: true, dnd: true, fullscreen: true };

  private readonly failures = new Map<string, string>();
  private readonly channels = new Map<number, (message: unknown) => void>();
  private readonly eventListeners = new Map<number, { event: string; channelId: number }>();
  private actionChannels: number[] = [];
  private readonly stores = new Map<number, { path: string; data: Record<string, unknown> }>();
  private nextId = 1;

  constructor(setup: MockSetup = {}) {
    this.settingsFile = clone(setup.settings ?? {});
    this.permission = setup.permission ?? 'granted';
    this.permissionRequestAnswer = setup.permissionRequestAnswer ?? this.permission;
    this.update = setup.update ?? null;
    this.activityJournal = clone(setup.activityJournal ?? []);
    this.journalNext = Math.max(1, ...this.activityJournal.map((record) => record.seq + 1));
    this.pendingUpdate = setup.pendingUpdate ?? null;
    this.selfUpdating = setup.selfUpdating ?? true;
    this.trayHost = setup.trayHost ?? true;
    this.recentReminders = clone(setup.recentReminders ?? []);
    this.deskSources = clone(setup.deskSources ?? this.deskSources);
    // As the back end does at start-up: a stored pause still ahead holds the reminders.
    const pausedUntil = this.settingsFile.paused_until;
    if (typeof pausedUntil === 'number' && pausedUntil > Date.now()) {
      this.engine.paused_until = pausedUntil;
    }
    for (const [cmd, error] of Object.entries(setup.failures ?? {})) this.failures.set(cmd, error);
  }

  // ---- controls for tests and the browser -------------------------------------------------

  /** Makes every later call of `cmd` reject with `error` until `succeed(cmd)`. */
  fail(cmd: string, error = `${cmd} failed`): void {
    this.failures.set(cmd, error);
  }

  succeed(cmd: string): void {
    this.failures.delete(cmd);
  }

  setPermission(state: PermissionState, requestAnswer: PermissionState = state): void {
    this.permission = state;
    this.permissionRequestAnswer = requestAnswer;
  }

  /** Broadcasts an event, as the back end does for "reminder:water" and "reminder:stand". */
  emit(event: string, payload: unknown = null): void {
    for (const [id, listener] of [...this.eventListeners]) {
      if (listener.event !== event) continue;
      const message: BridgeEvent = { event, id, payload: clone(payload) };
      this.channels.get(listener.channelId)?.(message);
    }
  }

  /** Delivers the action a user picked on a notification to every action subscriber. */
  performAction(actionTypeId: string, action: string): void {
    for (const channelId of [...this.actionChannels]) {
      this.channels.get(channelId)?.({ actionTypeId, action });
    }
  }

  /**
   * Journals what the user did on a notification the back end showed, as the
   * back end does while no page listens, and tells listening pages.
   */
  recordActivity(kind: 'water' | 'stand', action: 'done' | 'snoozed', at = Date.now()): number {
    const seq = this.journalNext++;
    this.activityJournal.push({ seq, kind, action, at });
    this.emit('activity:recorded', seq);
    return seq;
  }

  /**
   * Switches a reminder on or off as the tray menu does: the engine changes,
   * the setting is set in the loaded store and saved, and listening pages hear
   * "settings:changed" (and the new schedule).
   */
  switchFromTray(kind: 'water' | 'stand', enabled: boolean): void {
    const key = kind === 'water' ? 'water_enabled' : 'stand_enabled';
    this.engine[key] = enabled;
    this.storeFromBackEnd(key, enabled);
  }

  /**
   * Pauses both reminders until `until` (null resumes), as the tray's pause
   * entries do: the deadline is stored through the loaded stores like a tray
   * switch, and listening pages hear the new schedule.
   */
  pauseUntil(until: number | null): void {
    this.engine.paused_until = until;
    this.storeFromBackEnd('paused_until', until);
  }

  /**
   * A reminder of `kind` falls due now: the gates decide, in the back end's
   * order, whether it is delivered ("reminder:water" / "reminder:stand") or
   * skipped ("reminder:skipped" with the reason). Either way it goes on the
   * recent list. Answers the reason, or null when it was delivered.
   */
  fireReminder(kind: 'water' | 'stand', now: number = Date.now()): MockSkipReason | null {
    const engine = this.engine;
    const snoozedUntil = kind === 'water' ? engine.water_snoozed_until : engine.stand_snoozed_until;
    let reason: MockSkipReason | null = null;
    if (!(kind === 'water' ? engine.water_enabled : engine.stand_enabled)) reason = 'off';
    else if (inQuietHours(engine, now)) reason = 'quiet_hours';
    else if (!inWorkHours(engine, now)) reason = 'outside_work_hours';
    else if (pausedAt(engine, now)) reason = 'paused';
    else if (snoozedUntil !== null && snoozedUntil > now) reason = 'snoozed';
    if (reason) this.skipReminder(kind, reason, now);
    else {
      this.remember({ kind, at_ms: now, delivered: true, reason: null });
      this.emit(`reminder:${kind}`, kind);
    }
    return reason;
  }

  /** Skips a due reminder for `reason` (a desktop condition, say) and tells listening pages. */
  skipReminder(kind: 'water' | 'stand', reason: MockSkipReason, now: number = Date.now()): void {
    this.remember({ kind, at_ms: now, delivered: false, reason });
    this.emit('reminder:skipped', { kind, reason });
  }

  private remember(entry: MockRecentReminder): void {
    this.recentReminders = [entry, ...this.recentReminders].slice(0, RECENT_REMINDER_LIMIT);
  }

  /** A setting the back end changed itself: into every loaded store and the file, then announced. */
  private storeFromBackEnd(key: string, value: unknown): void {
    for (const store of this.stores.values()) store.data[key] = clone(value);
    this.settingsFile = { ...this.settingsFile, [key]: clone(value) };
    this.emit('reminder:schedule', this.schedule());
    this.emit('settings:changed', { key, value });
  }

  /** A tray host appears (true) or goes (false), as the back end hears it; listening pages hear "tray:status". */
  setTrayHost(host: boolean): void {
    this.trayHost = host;
    this.emit('tray:status', { host });
  }

  /** Announces an update found by the back end's check to listening pages and keeps it for later pages. */
  announceUpdate(update: MockUpdate): void {
    this.pendingUpdate = update;
    if (this.listenerCount('update:available') > 0)
      this.emit('update:available', this.updateInfo(update));
  }

  /** The number of live subscriptions to an event (closed channels do not count). */
  listenerCount(event: string): number {
    let count = 0;
    for (const listener of this.eventListeners.values()) {
      if (listener.event === event && this.channels.has(listener.channelId)) count += 1;
    }
    return count;
  }

  actionListenerCount(): number {
    return this.actionChannels.filter((id) => this.channels.has(id)).length;
  }

  /** The answer of `get_reminder_schedule` now. */
  schedule(now: number = Date.now()): unknown {
    return {
      water: kindSchedule(this.engine, 'water', now),
      stand: kindSchedule(this.engine, 'stand', now),
    };
  }

  /** The commands called so far, without their arguments. */
  commandNames(): string[] {
    return this.calls.map((call) => call.cmd);
  }

  // ---- the bridge --------------------------------------------------------------------------

  invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    const recorded = clone(args);
    this.calls.push({ cmd, args: recorded });
    return new Promise((resolve, reject) => {
      queueMicrotask(() => {
        const failure = this.failures.get(cmd);
        if (failure !== undefined) {
          reject(failure);
          return;
        }
        try {
          const answer = this.answer(cmd, args);
          resolve(answer);
          if (SCHEDULE_CHANGING.has(cmd)) this.emit('reminder:schedule', this.schedule());
        } catch (error) {
          reject(typeof error === 'string' ? error : String(error));
        }
      });
    });
  }

  channel(onMessage: (message: unknown) => void): BridgeChannel {
    const id = this.nextId++;
    this.channels.set(id, onMessage);
    const channels = this.channels;
    return {
      id,
      toJSON: (): ChannelReference => ({ __quorvil_channel__: id }),
      close: () => {
        channels.delete(id);
      },
    };
  }

  async listen(event: string, handler: (event: BridgeEvent) => void): Promise<number> {
    const handlerChannel = this.channel((message) => handler(message as BridgeEvent));
    try {
      return (await this.invoke('plugin:event|listen', {
        event,
        handler: handlerChannel,
      })) as number;
    } catch (error) {
      handlerChannel.close();
      throw error;
    }
  }

  async unlisten(id: number): Promise<void> {
    const listener = this.eventListeners.get(id);
    if (!listener) return;
    // As in the shell's bridge, the page stops hearing the event at once.
    this.channels.delete(listener.channelId);
    await this.invoke('plugin:event|unlisten', { event: listener.event, eventId: id });
  }

  // ---- answers -----------------------------------------------------------------------------

  private snooze(kind: 'water' | 'stand'): void {
    const until = Date.now() + this.engine.snooze_duration * 60000;
    if (kind === 'water') {
      this.engine.water_snoozed = true;
      this.engine.water_snoozed_until = until;
    } else {
      this.engine.stand_snoozed = true;
      this.engine.stand_snoozed_until = until;
    }
  }

  private channelId(value: unknown): number {
    if (isObject(value) && typeof value.__quorvil_channel__ === 'number') {
      return value.__quorvil_channel__;
    }
    if (isObject(value) && typeof value.toJSON === 'function') {
      return (value.toJSON() as ChannelReference).__quorvil_channel__;
    }
    throw 'expected a channel';
  }

  private answer(cmd: string, args: Record<string, unknown>): unknown {
    const engine = this.engine;
    const minutes = () => argument<number>(cmd, args, 'minutes', isMinutes, 'an unsigned integer');
    const enabled = () => argument<boolean>(cmd, args, 'enabled', isBoolean, 'a boolean');
    const time = () => argument<string>(cmd, args, 'time', isString, 'a string');
    switch (cmd) {
      case 'get_water_enabled':
        return engine.water_enabled;
      case 'get_stand_enabled':
        return engine.stand_enabled;
      case 'set_water_enabled':
        engine.water_enabled = enabled();
        return null;
      case 'set_stand_enabled':
        engine.stand_enabled = enabled();
        return null;
      case 'set_water_interval':
        engine.water_interval = minutes();
        engine.water_cycle_start = Date.now();
        return null;
      case 'set_stand_interval':
        engine.stand_interval = minutes();
        engine.stand_cycle_start = Date.now();
        return null;
      case 'set_snooze_duration':
        engine.snooze_duration = minutes();
        return null;
      case 'set_quiet_hours_enabled':
        engine.quiet_hours_enabled = enabled();
        return null;
      case 'set_quiet_hours_start': {
        const text = time();
        if (/^\d{1,2}:\d{2}$/.test(text)) engine.quiet_hours_start = text;
        return null;
      }
      case 'set_quiet_hours_end': {
        const text = time();
        if (/^\d{1,2}:\d{2}$/.test(text)) engine.quiet_hours_end = text;
        return null;
      }
      case 'set_work_hours_enabled':
        engine.work_hours_enabled = enabled();
        return null;
      case 'set_work_hours_start': {
        const text = time();
        if (/^\d{1,2}:\d{2}$/.test(text)) engine.work_hours_start = text;
        return null;
      }
      case 'set_work_hours_end': {
        const text = time();
        if (/^\d{1,2}:\d{2}$/.test(text)) engine.work_hours_end = text;
        return null;
      }
      case 'set_work_days':
        engine.work_days = [
          ...argument<string[]>(cmd, args, 'days', isDayList, 'an array of day names'),
        ];
        return null;
      case 'set_smart_pause_enabled':
        engine.smart_pause_enabled = enabled();
        return null;
      case 'set_snooze_comeback_enabled':
        engine.snooze_comeback_enabled = enabled();
        return null;
      case 'pause_reminders': {
        const until = Date.now() + minutes() * 60000;
        this.pauseUntil(until);
        return null;
      }
      case 'pause_until_tomorrow': {
        // The end of quiet hours when they end before noon (the night's), else
        // 07:00; quiet hours that end later (a lunch break) are not the next morning.
        const quietEnd = minuteOfDay(engine.quiet_hours_end);
        const end =
          engine.quiet_hours_enabled && quietEnd !== null && quietEnd < 12 * 60
            ? engine.quiet_hours_end
            : '07:00';
        this.pauseUntil(nextLocalTime(end, Date.now()));
        return null;
      }
      case 'resume_reminders':
        this.pauseUntil(null);
        return null;
      case 'get_pause_state': {
        const until = pausedAt(engine, Date.now()) ? engine.paused_until : null;
        return { paused_until_ms: until, until_local: until === null ? null : localClock(until) };
      }
      case 'get_recent_reminders':
        return clone(this.recentReminders);
      case 'note_reminder_not_shown': {
        const kind = argument<string>(
          cmd,
          args,
          'kind',
          (value) => value === 'water' || value === 'stand',
          '"water" or "stand"',
        );
        const entry = this.recentReminders.find((e) => e.kind === kind && e.reason === null);
        if (entry) Object.assign(entry, { delivered: false, reason: 'not_shown' });
        return null;
      }
      case 'get_desk_sources':
        return clone(this.deskSources);
      case 'get_reminder_state':
        return {
          water_enabled: engine.water_enabled,
          stand_enabled: engine.stand_enabled,
          water_interval: engine.water_interval,
          stand_interval: engine.stand_interval,
          snooze_duration: engine.snooze_duration,
          quiet_hours_enabled: engine.quiet_hours_enabled,
          is_in_quiet_hours: false,
        };
      case 'get_reminder_schedule':
        return this.schedule();
      case 'snooze_next':
        this.snooze('water');
        this.snooze('stand');
        return null;
      case 'snooze_water':
        this.snooze('water');
        return null;
      case 'snooze_stand':
        this.snooze('stand');
        return null;
      case 'reset_water':
        engine.water_snoozed = false;
        engine.water_snoozed_until = null;
        engine.water_cycle_start = Date.now();
        return null;
      case 'reset_stand':
        engine.stand_snoozed = false;
        engine.stand_snoozed_until = null;
        engine.stand_cycle_start = Date.now();
        return null;
      case 'take_activity_journal': {
        const after = args.after ?? 0;
        if (!isMinutes(after)) throw `invalid args \`after\` for command \`${cmd}\``;
        return {
          records: clone(this.activityJournal.filter((record) => record.seq > (after as number))),
          next: this.journalNext,
        };
      }
      case 'acknowledge_activity_journal': {
        const through = argument<number>(
          cmd,
          args,
          'through',
          isMinutes,
          'a non-negative whole number',
        );
        this.activityJournal = this.activityJournal.filter((record) => record.seq > through);
        return null;
      }
      case 'get_update_support':
        return this.selfUpdating
          ? { self_updating: true, reason: null }
          : {
              self_updating: false,
              reason:
                'updates are turned off: /usr/bin/Quorvia is not inside a self-updating install folder',
            };
      case 'get_tray_status':
        return { host: this.trayHost };
      case 'get_notification_notice_dismissed':
        return this.noticeDismissed;
      case 'dismiss_notification_notice':
        this.noticeDismissed = true;
        return null;
      case 'get_pending_update':
        return this.pendingUpdate ? this.updateInfo(this.pendingUpdate) : null;
      case 'dismiss_pending_update':
        this.pendingUpdate = null;
        return null;
    }
    const plugin = /^plugin:([a-z_-]+)\|([a-z_]+)$/.exec(cmd);
    if (plugin) return this.answerPlugin(plugin[1], plugin[2], args);
    throw `command ${cmd} not found`;
  }

  private answerPlugin(service: string, op: string, args: Record<string, unknown>): unknown {
    switch (`${service}|${op}`) {
      case 'event|listen': {
        const id = this.nextId++;
        this.eventListeners.set(id, {
          event: String(args.event),
          channelId: this.channelId(args.handler),
        });
        return id;
      }
      case 'event|unlisten':
        this.eventListeners.delete(Number(args.eventId));
        return null;
      case 'notification|permission_state':
        return this.permission;
      case 'notification|is_permission_granted':
        return this.permission === 'default' ? null : this.permission === 'granted';
      case 'notification|request_permission':
        this.permission = this.permissionRequestAnswer;
        return this.permission;
      case 'notification|notify': {
        if (!isObject(args.options)) throw 'invalid args `options` for command `notify`';
        this.notifications.push(clone(args.options) as unknown as MockNotification);
        return null;
      }
      case 'notification|register_action_types':
        if (!Array.isArray(args.types))
          throw 'invalid args `types` for command `register_action_types`';
        this.registeredActionTypes.push(...clone(args.types));
        return null;
      case 'notification|register_listener':
        if (args.event !== 'actionPerformed')
          throw `unknown notification event ${String(args.event)}`;
        this.actionChannels.push(this.channelId(args.handler));
        return null;
      case 'notification|remove_listener':
        this.actionChannels = this.actionChannels.filter((id) => id !== args.channelId);
        return null;
      case 'opener|open_url':
        if (typeof args.url !== 'string') throw 'invalid args `url` for command `open_url`';
        this.openedUrls.push(args.url);
        return null;
      case 'window|show':
        this.windowVisible = true;
        return null;
      case 'window|set_focus':
        this.windowFocused = true;
        return null;
      case 'window|start_dragging':
        return null;
      case 'autostart|enable':
        this.autostartEnabled = true;
        return null;
      case 'autostart|disable':
        this.autostartEnabled = false;
        return null;
      case 'autostart|is_enabled':
        return this.autostartEnabled;
      case 'app|version':
        return APP_VERSION;
      case 'updater|check':
        return this.answerUpdateCheck();
      case 'updater|download_and_install':
        this.sendDownload(this.channelId(args.onEvent));
        return null;
      case 'process|restart':
        this.restarted = true;
        return null;
    }
    if (service === 'store' && STORE_COMMANDS.has(op)) return this.answerStore(op, args);
    throw `command plugin:${service}|${op} not found`;
  }

  private updateInfo(update: MockUpdate): Record<string, unknown> {
    return {
      version: update.version,
      currentVersion: update.currentVersion ?? APP_VERSION,
      ...(update.date !== undefined ? { date: update.date } : {}),
      ...(update.body !== undefined ? { body: update.body } : {}),
    };
  }

  private answerUpdateCheck(): unknown {
    if (!this.update) return null;
    const rid = this.nextId++;
    const info = { currentVersion: APP_VERSION, ...this.update };
    return {
      rid,
      currentVersion: info.currentVersion,
      version: info.version,
      date: info.date ?? null,
      body: info.body ?? null,
      rawJson: { version: info.version, notes: info.body ?? '', pub_date: info.date ?? '' },
    };
  }

  private sendDownload(channelId: number): void {
    const send = this.channels.get(channelId);
    if (!send) return;
    const total = this.update?.size ?? 4096;
    send({ event: 'Started', data: { contentLength: total } });
    send({ event: 'Progress', data: { chunkLength: Math.ceil(total / 2) } });
    send({ event: 'Progress', data: { chunkLength: Math.floor(total / 2) } });
    send({ event: 'Finished' });
  }

  private answerStore(op: string, args: Record<string, unknown>): unknown {
    if (op === 'load') {
      if (typeof args.path !== 'string') throw 'invalid args `path` for command `load`';
      const rid = this.nextId++;
      this.stores.set(rid, { path: args.path, data: clone(this.settingsFile) });
      return rid;
    }
    const store = this.stores.get(Number(args.rid));
    if (!store) throw 'resource id is invalid';
    const key = String(args.key);
    switch (op) {
      case 'get':
        return Object.hasOwn(store.data, key) ? [clone(store.data[key]), true] : [null, false];
      case 'has':
        return Object.hasOwn(store.data, key);
      case 'set':
        store.data[key] = clone(args.value);
        return null;
      case 'delete': {
        const existed = Object.hasOwn(store.data, key);
        delete store.data[key];
        return existed;
      }
      case 'keys':
        return Object.keys(store.data);
      case 'entries':
        return Object.entries(clone(store.data));
      default:
        this.settingsFile = clone(store.data);
        return null;
    }
  }
}
