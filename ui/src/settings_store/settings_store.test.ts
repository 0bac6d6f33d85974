import { describe, expect, it } from 'vitest';
import { installMockBackend } from '../testing/mock_backend';
import {
  SETTINGS_DEFAULTS,
  SETTINGS_KEYS,
  changeReminderSetting,
  getAutoUpdateEnabled,
  getKeepRemindersOnScreen,
  getLastUpdateCheck,
  getOnboardingCompleted,
  getPausedUntil,
  getSmartPauseEnabled,
  getSnoozeComebackEnabled,
  getWorkDays,
  getWorkHoursEnabled,
  getWorkHoursEnd,
  getWorkHoursStart,
  getQuietHoursEnabled,
  getQuietHoursEnd,
  getQuietHoursStart,
  getSnoozeDuration,
  getStandEnabled,
  getStandInterval,
  getStartAtLogin,
  getWaterEnabled,
  getWaterInterval,
  resetOnboarding,
  sendStoredReminderSettings,
  setQuietHoursStart,
  setStandInterval,
  setWaterInterval,
  setWorkDays,
} from './index';

const readAll = async () => ({
  onboarding: await getOnboardingCompleted(),
  startAtLogin: await getStartAtLogin(),
  water: await getWaterEnabled(),
  stand: await getStandEnabled(),
  waterInterval: await getWaterInterval(),
  standInterval: await getStandInterval(),
  snooze: await getSnoozeDuration(),
  quiet: await getQuietHoursEnabled(),
  quietStart: await getQuietHoursStart(),
  quietEnd: await getQuietHoursEnd(),
  autoUpdate: await getAutoUpdateEnabled(),
  lastCheck: await getLastUpdateCheck(),
  keepOnScreen: await getKeepRemindersOnScreen(),
});

const DEFAULTS = {
  onboarding: false,
  startAtLogin: true,
  water: true,
  stand: true,
  waterInterval: 30,
  standInterval: 60,
  snooze: 5,
  quiet: true,
  quietStart: '22:00',
  quietEnd: '07:00',
  autoUpdate: true,
  lastCheck: null,
  keepOnScreen: false,
};

describe('settings store', () => {
  it('answers the defaults when there is no settings file', async () => {
    installMockBackend();
    expect(await readAll()).toEqual(DEFAULTS);
    expect(SETTINGS_DEFAULTS).toEqual({
      WATER_INTERVAL: 30,
      STAND_INTERVAL: 60,
      SNOOZE_DURATION: 5,
      QUIET_HOURS_START: '22:00',
      QUIET_HOURS_END: '07:00',
      START_AT_LOGIN: true,
      AUTO_UPDATE_ENABLED: true,
      KEEP_REMINDERS_ON_SCREEN: false,
    });
  });

  it('treats a key holding null as absent', async () => {
    const nulls = Object.fromEntries(
      [...Object.values(SETTINGS_KEYS), 'water_enabled', 'stand_enabled'].map((key) => [key, null]),
    );
    installMockBackend({ settings: nulls });
    expect(await readAll()).toEqual(DEFAULTS);
  });

  it('returns stored values, including false and the empty text', async () => {
    installMockBackend({
      settings: {
        water_enabled: false,
        quiet_hours_enabled: false,
        water_interval: 45,
        quiet_hours_start: '',
        last_update_check: 1700000000000,
      },
    });
    const values = await readAll();
    expect(values).toMatchObject({
      water: false,
      quiet: false,
      waterInterval: 45,
      quietStart: '',
      lastCheck: 1700000000000,
    });
  });

  it('reads a value the back end would not take as the back end reads it', async () => {
    // What the reminders use is what a page shows and names on the snooze button.
    const cases: [Record<string, unknown>, Partial<Awaited<ReturnType<typeof readAll>>>][] = [
      [{ snooze_duration: 12 }, { snooze: 10 }],
      [{ snooze_duration: 600 }, { snooze: 15 }],
      [{ snooze_duration: 0 }, { snooze: 5 }],
      [{ snooze_duration: '10' }, { snooze: 5 }],
      [{ snooze_duration: 12.5 }, { snooze: 5 }],
      [{ quiet_hours_enabled: 0 }, { quiet: true }],
      [{ auto_update_enabled: 'no' }, { autoUpdate: true }],
      [{ keep_reminders_on_screen: 'true' }, { keepOnScreen: false }],
    ];
    for (const [stored, shown] of cases) {
      installMockBackend({ settings: stored });
      expect(await readAll()).toMatchObject(shown);
    }
  });

  it('saves after every set and keeps the value for the next load', async () => {
    const backend = installMockBackend();
    await setWaterInterval(45);
    await setQuietHoursStart('21:30');
    // Each write notes the value it replaces (for a failed save), then sets and saves.
    expect(backend.commandNames().filter((cmd) => cmd.startsWith('plugin:store'))).toEqual([
      'plugin:store|load',
      'plugin:store|get',
      'plugin:store|set',
      'plugin:store|save',
      'plugin:store|get',
      'plugin:store|set',
      'plugin:store|save',
    ]);
    expect(backend.settingsFile).toEqual({ water_interval: 45, quiet_hours_start: '21:30' });
  });

  it.each([
    [
      'a key that was there',
      { water_interval: 20 },
      20,
      { water_interval: 20, stand_interval: 90 },
    ],
    ['a key that was absent', {}, 30, { stand_interval: 90 }],
  ])(
    'a failed save puts %s back, so the next save does not write the unsaved value',
    async (_, settings, shown, after) => {
      const backend = installMockBackend({ settings });
      backend.fail('plugin:store|save', 'disk full');
      await expect(setWaterInterval(45)).rejects.toBe('disk full');
      expect(await getWaterInterval()).toBe(shown);
      backend.succeed('plugin:store|save');
      await setStandInterval(90);
      expect(backend.settingsFile).toEqual(after);
    },
  );

  it('loads the file once per page', async () => {
    const backend = installMockBackend();
    await Promise.all([getWaterInterval(), getStandInterval(), getQuietHoursStart()]);
    await getWaterEnabled();
    expect(backend.commandNames().filter((cmd) => cmd === 'plugin:store|load')).toHaveLength(1);
  });

  it('tries the load again after a failure', async () => {
    const backend = installMockBackend();
    backend.fail('plugin:store|load', 'disk unreadable');
    await expect(getWaterInterval()).rejects.toBe('disk unreadable');
    backend.succeed('plugin:store|load');
    expect(await getWaterInterval()).toBe(30);
  });

  it('resetOnboarding changes only the two onboarding flags, with one save', async () => {
    const backend = installMockBackend({
      settings: { onboarding_completed: true, first_launch: false, water_interval: 20 },
    });
    await resetOnboarding();
    expect(backend.settingsFile).toEqual({
      onboarding_completed: false,
      first_launch: true,
      water_interval: 20,
    });
    expect(backend.commandNames().filter((cmd) => cmd === 'plugin:store|save')).toHaveLength(1);
  });

  it('a failed resetOnboarding puts both flags back, so the next save does not bring setup back', async () => {
    // first_launch absent stays absent.
    const backend = installMockBackend({ settings: { onboarding_completed: true } });
    backend.fail('plugin:store|save', 'disk full');
    await expect(resetOnboarding()).rejects.toBe('disk full');
    expect(await getOnboardingCompleted()).toBe(true);
    backend.succeed('plugin:store|save');
    await setStandInterval(90);
    expect(backend.settingsFile).toEqual({ onboarding_completed: true, stand_interval: 90 });
  });

  // The back end holds a stored interval to whole minutes 1 .. 120 and reads
  // anything but true or false as the default; the page shows what it uses.
  it.each([
    ['water_interval', 0, 1, 'waterInterval'],
    ['water_interval', 500, 120, 'waterInterval'],
    ['water_interval', '45', 30, 'waterInterval'],
    ['water_interval', 45.5, 30, 'waterInterval'],
    ['water_interval', null, 30, 'waterInterval'],
    ['water_interval', 45, 45, 'waterInterval'],
    ['stand_interval', -3, 1, 'standInterval'],
    ['stand_interval', 121, 120, 'standInterval'],
    ['stand_interval', '90', 60, 'standInterval'],
    ['stand_interval', 90, 90, 'standInterval'],
    ['water_enabled', 'false', true, 'water'],
    ['stand_enabled', 0, true, 'stand'],
    ['stand_enabled', false, false, 'stand'],
    // The back end takes only true as a finished setup.
    ['onboarding_completed', 'false', false, 'onboarding'],
    ['onboarding_completed', 1, false, 'onboarding'],
    ['onboarding_completed', true, true, 'onboarding'],
    ['start_at_login', 'false', true, 'startAtLogin'],
    ['start_at_login', false, false, 'startAtLogin'],
  ] as const)('a stored %s of %j reads as %j', async (key, value, shown, field) => {
    installMockBackend({ settings: { [key]: value } });
    expect((await readAll())[field]).toBe(shown);
  });
});

describe('changing a reminder setting', () => {
  it('shows, then stores, then sends', async () => {
    const backend = installMockBackend();
    const shown: number[] = [];
    await changeReminderSetting('waterInterval', 45, (value) => {
      shown.push(value);
      expect(backend.calls).toHaveLength(0);
    });
    expect(shown).toEqual([45]);
    expect(backend.commandNames()).toEqual([
      'plugin:store|load',
      'plugin:store|get',
      'plugin:store|set',
      'plugin:store|save',
      'set_water_interval',
    ]);
    expect(backend.calls.at(-1)?.args).toEqual({ minutes: 45 });
    expect(backend.settingsFile).toEqual({ water_interval: 45 });
    expect(backend.engine.water_interval).toBe(45);
  });

  it('sends nothing when storing fails', async () => {
    const backend = installMockBackend();
    backend.fail('plugin:store|save', 'disk full');
    await expect(changeReminderSetting('standEnabled', false)).rejects.toBe('disk full');
    expect(backend.commandNames()).not.toContain('set_stand_enabled');
    expect(backend.engine.stand_enabled).toBe(true);
  });

  it('keeps the stored value when the command fails', async () => {
    const backend = installMockBackend();
    backend.fail('set_quiet_hours_start', 'engine unavailable');
    await expect(changeReminderSetting('quietHoursStart', '')).rejects.toBe('engine unavailable');
    expect(backend.settingsFile).toEqual({ quiet_hours_start: '' });
  });
});

describe('bringing the engine up to the stored choices', () => {
  it('sends every stored reminder setting with its command', async () => {
    const backend = installMockBackend({
      settings: {
        water_enabled: false,
        water_interval: 45,
        stand_interval: 90,
        snooze_duration: 10,
        quiet_hours_enabled: false,
        quiet_hours_start: '21:30',
        quiet_hours_end: '06:45',
      },
    });
    await sendStoredReminderSettings();
    const sent = backend.calls.filter((call) => !call.cmd.startsWith('plugin:'));
    expect(sent).toEqual([
      { cmd: 'set_water_enabled', args: { enabled: false } },
      { cmd: 'set_stand_enabled', args: { enabled: true } },
      { cmd: 'set_water_interval', args: { minutes: 45 } },
      { cmd: 'set_stand_interval', args: { minutes: 90 } },
      { cmd: 'set_snooze_duration', args: { minutes: 10 } },
      { cmd: 'set_quiet_hours_enabled', args: { enabled: false } },
      { cmd: 'set_quiet_hours_start', args: { time: '21:30' } },
      { cmd: 'set_quiet_hours_end', args: { time: '06:45' } },
      { cmd: 'set_work_hours_enabled', args: { enabled: false } },
      { cmd: 'set_work_hours_start', args: { time: '09:00' } },
      { cmd: 'set_work_hours_end', args: { time: '18:00' } },
      { cmd: 'set_work_days', args: { days: ['mon', 'tue', 'wed', 'thu', 'fri'] } },
      { cmd: 'set_smart_pause_enabled', args: { enabled: false } },
      { cmd: 'set_snooze_comeback_enabled', args: { enabled: false } },
    ]);
  });

  it('sends a stored interval or snooze the interface would never offer as the back end reads it', async () => {
    const cases: [Record<string, unknown>, Record<string, number>][] = [
      [{ water_interval: 0 }, { water_interval: 1 }],
      [
        { water_interval: -3, stand_interval: 500 },
        { water_interval: 1, stand_interval: 120 },
      ],
      [
        { water_interval: 20.5, stand_interval: '45' },
        { water_interval: 30, stand_interval: 60 },
      ],
      [{ snooze_duration: 12 }, { snooze_duration: 10 }],
      [{ snooze_duration: 0 }, { snooze_duration: 5 }],
      [{ snooze_duration: 600 }, { snooze_duration: 15 }],
    ];
    for (const [stored, engine] of cases) {
      const backend = installMockBackend({ settings: stored });
      await sendStoredReminderSettings();
      expect(backend.engine).toMatchObject(engine);
    }
  });

  it('logs one line per failed command and still sends the rest', async () => {
    const backend = installMockBackend({ settings: { stand_interval: 90 } });
    backend.fail('set_water_interval', 'nope');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await sendStoredReminderSettings();
    expect(errors).toHaveBeenCalledTimes(1);
    expect(errors).toHaveBeenCalledWith('Error sending stored water_interval:', 'nope');
    expect(backend.engine.stand_interval).toBe(90);
  });

  it('sends nothing and logs one line when the store cannot be read', async () => {
    const backend = installMockBackend();
    backend.fail('plugin:store|load', 'unreadable');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await sendStoredReminderSettings();
    expect(errors).toHaveBeenCalledTimes(1);
    expect(backend.commandNames().filter((cmd) => !cmd.startsWith('plugin:event|'))).toEqual([
      'plugin:store|load',
    ]);
  });

  it('leaves the engine with a tray switch made between reading and sending', async () => {
    const backend = installMockBackend();
    const answer = backend.invoke.bind(backend);
    let switched = false;
    // The user turns water off in the tray just after the page has read it.
    backend.invoke = async (cmd, args) => {
      const value = await answer(cmd, args);
      if (cmd === 'plugin:store|get' && args?.key === 'water_enabled' && !switched) {
        switched = true;
        backend.switchFromTray('water', false);
      }
      return value;
    };
    await sendStoredReminderSettings();
    expect(switched).toBe(true);
    expect(backend.settingsFile).toEqual({ water_enabled: false });
    expect(backend.engine.water_enabled).toBe(false);
    expect(backend.commandNames()).toContain('plugin:event|unlisten');
  });
});

describe('work hours, pausing and the snooze come-back', () => {
  const readNew = async () => ({
    workHours: await getWorkHoursEnabled(),
    start: await getWorkHoursStart(),
    end: await getWorkHoursEnd(),
    days: await getWorkDays(),
    smartPause: await getSmartPauseEnabled(),
    comeback: await getSnoozeComebackEnabled(),
    pausedUntil: await getPausedUntil(),
  });
  const NEW_DEFAULTS = {
    workHours: false,
    start: '09:00',
    end: '18:00',
    days: ['mon', 'tue', 'wed', 'thu', 'fri'],
    smartPause: false,
    comeback: false,
    pausedUntil: null,
  };

  it('answers the defaults when the keys are absent or null', async () => {
    installMockBackend();
    expect(await readNew()).toEqual(NEW_DEFAULTS);
    const nulls = Object.fromEntries(
      [
        'work_hours_enabled',
        'work_hours_start',
        'work_hours_end',
        'work_days',
        'smart_pause_enabled',
        'snooze_comeback_enabled',
        'paused_until',
      ].map((key) => [key, null]),
    );
    installMockBackend({ settings: nulls });
    expect(await readNew()).toEqual(NEW_DEFAULTS);
  });

  it('returns stored values, days in week order and each once', async () => {
    installMockBackend({
      settings: {
        work_hours_enabled: true,
        work_hours_start: '22:30',
        work_hours_end: '06:00',
        work_days: ['sun', 'mon', 'sun'],
        smart_pause_enabled: true,
        snooze_comeback_enabled: true,
        paused_until: 1700000000000,
      },
    });
    expect(await readNew()).toEqual({
      workHours: true,
      start: '22:30',
      end: '06:00',
      days: ['mon', 'sun'],
      smartPause: true,
      comeback: true,
      pausedUntil: 1700000000000,
    });
  });

  it('keeps an empty list of working days: no day is a choice', async () => {
    installMockBackend({ settings: { work_days: [] } });
    expect(await getWorkDays()).toEqual([]);
  });

  // The back end reads these keys at start-up and uses the default for a value
  // of the wrong shape; the page shows what the reminders then use.
  it.each([
    ['work_hours_enabled', 'yes', 'workHours'],
    ['work_hours_enabled', 1, 'workHours'],
    ['work_hours_start', '9:00', 'start'],
    ['work_hours_start', '24:00', 'start'],
    ['work_hours_start', '', 'start'],
    ['work_hours_end', 1800, 'end'],
    ['work_hours_end', '18:00:00', 'end'],
    ['work_days', 'mon', 'days'],
    ['work_days', ['mon', 'funday'], 'days'],
    ['work_days', ['Mon'], 'days'],
    ['work_days', [1, 2], 'days'],
    ['work_days', { mon: true }, 'days'],
    ['smart_pause_enabled', 'true', 'smartPause'],
    ['snooze_comeback_enabled', 0, 'comeback'],
    ['paused_until', '1700000000000', 'pausedUntil'],
    ['paused_until', -5, 'pausedUntil'],
    ['paused_until', true, 'pausedUntil'],
  ] as const)('a stored %s of %j reads as the default', async (key, value, field) => {
    installMockBackend({ settings: { [key]: value } });
    expect((await readNew())[field]).toEqual(NEW_DEFAULTS[field]);
  });

  it('stores working days in week order, each once', async () => {
    const backend = installMockBackend();
    await setWorkDays(['sat', 'mon', 'sat', 'wed']);
    expect(backend.settingsFile).toEqual({ work_days: ['mon', 'wed', 'sat'] });
  });

  it('brings the engine to the stored choices, a malformed one as the default', async () => {
    const backend = installMockBackend({
      settings: {
        work_hours_enabled: true,
        work_hours_start: '8:5',
        work_hours_end: '17:30',
        work_days: 'weekdays',
        smart_pause_enabled: true,
        snooze_comeback_enabled: 'on',
      },
    });
    await sendStoredReminderSettings();
    expect(backend.engine).toMatchObject({
      work_hours_enabled: true,
      work_hours_start: '09:00',
      work_hours_end: '17:30',
      work_days: ['mon', 'tue', 'wed', 'thu', 'fri'],
      smart_pause_enabled: true,
      snooze_comeback_enabled: false,
    });
    // The deadline of a pause is the back end's own; the page never sends it.
    expect(backend.commandNames().filter((cmd) => /^(pause|resume)_/.test(cmd))).toEqual([]);
  });
});
