import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { listen } from './index';
import { installMockBackend, settle } from '../testing/mock_backend';

describe('bridge client over the mock back end', () => {
  it('delivers events in order until the subscription is stopped, at once', async () => {
    const backend = installMockBackend();
    const seen: unknown[] = [];
    const stop = await listen<string>('reminder:water', (event) => seen.push(event.payload));
    backend.emit('reminder:water', 'one');
    backend.emit('reminder:stand', 'other');
    backend.emit('reminder:water', 'two');
    stop();
    backend.emit('reminder:water', 'three');
    await settle();
    expect(seen).toEqual(['one', 'two']);
    expect(backend.listenerCount('reminder:water')).toBe(0);
    stop();
    expect(backend.commandNames().filter((cmd) => cmd === 'plugin:event|unlisten')).toHaveLength(1);
  });

  it('rejects engine commands with bad arguments, as the back end does', async () => {
    const backend = installMockBackend();
    await expect(backend.invoke('set_water_interval', { minutes: -5 })).rejects.toMatch(/minutes/);
    await expect(backend.invoke('set_water_enabled', { enabled: 'true' })).rejects.toMatch(
      /enabled/,
    );
    await expect(backend.invoke('Set_water_enabled', { enabled: true })).rejects.toBe(
      'command Set_water_enabled not found',
    );
    expect(backend.engine.water_interval).toBe(30);
  });
});

describe('the mock back end: pausing, work hours and the recent reminders', () => {
  // Tuesday, March 10, 2026, 3:00 PM local time.
  const NOW = new Date(2026, 2, 10, 15, 0).getTime();
  const MINUTE = 60000;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  it('a pause is stored like a tray switch, announced, and ends with Resume', async () => {
    const backend = installMockBackend();
    const heard: unknown[] = [];
    await listen('settings:changed', (event) => heard.push(event.payload));
    await backend.invoke('pause_reminders', { minutes: 30 });
    const until = NOW + 30 * MINUTE;
    expect(await backend.invoke('get_pause_state')).toEqual({
      paused_until_ms: until,
      until_local: '15:30',
    });
    expect(backend.settingsFile).toEqual({ paused_until: until });
    expect(backend.schedule()).toMatchObject({
      water: { reason: 'paused', until_local: '15:30' },
      stand: { reason: 'paused', until_local: '15:30' },
    });
    await backend.invoke('resume_reminders');
    expect(await backend.invoke('get_pause_state')).toEqual({
      paused_until_ms: null,
      until_local: null,
    });
    expect(backend.settingsFile).toEqual({ paused_until: null });
    expect(heard).toEqual([
      { key: 'paused_until', value: until },
      { key: 'paused_until', value: null },
    ]);
  });

  // The end of quiet hours only when it comes before noon, else 07:00; the
  // next time the clock reads it, a day on when it reads it now.
  const quiet = (start: string, end: string) => ({
    quiet_hours_start: start,
    quiet_hours_end: end,
  });
  it.each([
    ['quiet hours 22:00–07:00, in the afternoon', {}, 15, new Date(2026, 2, 11, 7, 0)],
    ['quiet hours 22:00–07:00, at 23:00', {}, 23, new Date(2026, 2, 11, 7, 0)],
    ['quiet hours 22:00–07:00, at 03:00', {}, 3, new Date(2026, 2, 10, 7, 0)],
    ['quiet hours 22:00–07:00, at 07:00', {}, 7, new Date(2026, 2, 11, 7, 0)],
    ['quiet hours ending 06:30', { quiet_hours_end: '06:30' }, 15, new Date(2026, 2, 11, 6, 30)],
    ['quiet hours 00:00–06:00', quiet('00:00', '06:00'), 10, new Date(2026, 2, 11, 6, 0)],
    ['quiet hours 12:00–13:00 (07:00)', quiet('12:00', '13:00'), 10, new Date(2026, 2, 11, 7, 0)],
    ['quiet hours 01:00–03:00', quiet('01:00', '03:00'), 10, new Date(2026, 2, 11, 3, 0)],
    [
      'quiet hours off (07:00)',
      { quiet_hours_enabled: false, quiet_hours_end: '06:30' },
      15,
      new Date(2026, 2, 11, 7, 0),
    ],
    ['quiet hours off, at 01:00', { quiet_hours_enabled: false }, 1, new Date(2026, 2, 10, 7, 0)],
  ])('"until tomorrow" with %s', async (_, engine, hour, expected) => {
    vi.setSystemTime(new Date(2026, 2, 10, hour, 0));
    const backend = installMockBackend();
    Object.assign(backend.engine, engine);
    await backend.invoke('pause_until_tomorrow');
    expect(backend.engine.paused_until).toBe(expected.getTime());
  });

  it.each([
    ['ahead', NOW + MINUTE, NOW + MINUTE],
    ['already past', NOW - MINUTE, null],
  ])('a stored pause %s at start-up', async (_, stored, until) => {
    const backend = installMockBackend({ settings: { paused_until: stored } });
    expect(
      ((await backend.invoke('get_pause_state')) as { paused_until_ms: unknown }).paused_until_ms,
    ).toBe(until);
  });

  it.each([
    ['delivered', {}, null],
    ['off', { water_enabled: false, quiet_hours_start: '14:00' }, 'off'],
    [
      'in quiet hours',
      { quiet_hours_start: '14:00', work_hours_enabled: true, work_days: [] },
      'quiet_hours',
    ],
    [
      'outside work hours',
      { work_hours_enabled: true, work_hours_end: '14:00', paused_until: NOW + MINUTE },
      'outside_work_hours',
    ],
    ['on a day off', { work_hours_enabled: true, work_days: ['mon'] }, 'outside_work_hours'],
    ['paused', { paused_until: NOW + MINUTE, water_snoozed_until: NOW + MINUTE }, 'paused'],
    ['snoozed', { water_snoozed_until: NOW + MINUTE }, 'snoozed'],
  ])('a due water reminder is %s (gates in the back end’s order)', async (_, engine, reason) => {
    const backend = installMockBackend();
    Object.assign(backend.engine, engine);
    const events: [string, unknown][] = [];
    for (const name of ['reminder:water', 'reminder:skipped'])
      await listen(name, (event) => events.push([name, event.payload]));
    expect(backend.fireReminder('water')).toBe(reason);
    await settle();
    expect(events).toEqual(
      reason === null
        ? [['reminder:water', 'water']]
        : [['reminder:skipped', { kind: 'water', reason }]],
    );
    expect(await backend.invoke('get_recent_reminders')).toEqual([
      { kind: 'water', at_ms: NOW, delivered: reason === null, reason },
    ]);
  });

  it('work hours past midnight belong to the day they start on', () => {
    const backend = installMockBackend();
    Object.assign(backend.engine, {
      quiet_hours_enabled: false,
      work_hours_enabled: true,
      work_hours_start: '22:00',
      work_hours_end: '06:00',
      work_days: ['mon'],
    });
    // Monday 23:00 and Tuesday 02:00 are inside; Tuesday 23:00 is not.
    expect(backend.fireReminder('stand', new Date(2026, 2, 9, 23, 0).getTime())).toBeNull();
    expect(backend.fireReminder('stand', new Date(2026, 2, 10, 2, 0).getTime())).toBeNull();
    expect(backend.fireReminder('stand', new Date(2026, 2, 10, 23, 0).getTime())).toBe(
      'outside_work_hours',
    );
  });

  it('keeps the newest 50 reminders, newest first', async () => {
    const backend = installMockBackend();
    for (let i = 0; i < 55; i += 1) backend.fireReminder(i % 2 ? 'stand' : 'water', NOW + i);
    const list = (await backend.invoke('get_recent_reminders')) as { at_ms: number }[];
    expect(list).toHaveLength(50);
    expect(list[0].at_ms).toBe(NOW + 54);
    expect(list.at(-1)!.at_ms).toBe(NOW + 5);
  });

  it('rejects working days that are not a list of day names, and keeps the old ones', async () => {
    const backend = installMockBackend();
    for (const days of [['mon', 'funday'], 'mon', [1], undefined]) {
      await expect(backend.invoke('set_work_days', { days })).rejects.toMatch(/days/);
    }
    await backend.invoke('set_work_days', { days: ['sat', 'sun'] });
    expect(backend.engine.work_days).toEqual(['sat', 'sun']);
  });
});
