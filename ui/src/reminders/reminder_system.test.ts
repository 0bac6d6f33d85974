import { describe, expect, it } from 'vitest';
import { readActivityStats } from '../activity_stats';
import { installMockBackend, settle } from '../testing/mock_backend';
import { initReminderSystem } from './index';

function quietConsole() {
  return {
    log: vi.spyOn(console, 'log').mockImplementation(() => {}),
    error: vi.spyOn(console, 'error').mockImplementation(() => {}),
  };
}

const engineCommands = (names: string[]) => names.filter((cmd) => !cmd.startsWith('plugin:'));

describe('notification action dispatcher', () => {
  it.each([
    ['WATER_REMINDER', 'done', ['reset_water'], { waterStreak: 1 }],
    ['STAND_REMINDER', 'done', ['reset_stand'], { standStreak: 1 }],
    ['WATER_REMINDER', 'snooze', ['snooze_water'], { waterSnoozeCount: 1 }],
    ['STAND_REMINDER', 'snooze', ['snooze_stand'], { standSnoozeCount: 1 }],
    ['OTHER_REMINDER', 'snooze', ['snooze_next'], {}],
    ['OTHER_REMINDER', 'done', [], {}],
    ['WATER_REMINDER', 'open', [], {}],
    ['STAND_REMINDER', 'dismiss', [], {}],
  ])('%s × %s sends %o and records %o', async (type, action, commands, recorded) => {
    const backend = installMockBackend();
    quietConsole();
    await initReminderSystem();
    backend.performAction(type, action);
    await settle();
    expect(engineCommands(backend.commandNames())).toEqual(commands);
    expect(readActivityStats()).toMatchObject({
      waterStreak: 0,
      standStreak: 0,
      waterSnoozeCount: 0,
      standSnoozeCount: 0,
      ...recorded,
    });
  });

  it('writes the dispatcher and handler lines', async () => {
    const backend = installMockBackend();
    const { log } = quietConsole();
    await initReminderSystem();
    log.mockClear();
    backend.performAction('BOGUS', 'done');
    await settle();
    expect(log.mock.calls).toEqual([
      ['Notification action received:', { actionTypeId: 'BOGUS', action: 'done' }],
      ['ActionType: BOGUS, Notification: null'],
      ['✓ User marked null reminder as done!'],
    ]);
  });

  it('records nothing when reset_stand is refused', async () => {
    const backend = installMockBackend();
    const { log } = quietConsole();
    backend.fail('reset_stand', 'engine busy');
    await initReminderSystem();
    backend.performAction('STAND_REMINDER', 'done');
    await settle();
    expect(readActivityStats().standStreak).toBe(0);
    expect(readActivityStats().lastStandCompleted).toBeNull();
    expect(log).not.toHaveBeenCalledWith('🧍 Stand timer reset - excellent work taking a break!');
  });

  it('counts two quick actions in flight together', async () => {
    const backend = installMockBackend();
    quietConsole();
    await initReminderSystem();
    backend.performAction('WATER_REMINDER', 'done');
    backend.performAction('WATER_REMINDER', 'done');
    backend.performAction('WATER_REMINDER', 'snooze');
    backend.performAction('WATER_REMINDER', 'snooze');
    await settle();
    expect(readActivityStats()).toMatchObject({ waterStreak: 2, waterSnoozeCount: 2 });
  });
});

describe('reminder system lifecycle', () => {
  it('turns each reminder event into one notification', async () => {
    const backend = installMockBackend();
    const { log } = quietConsole();
    await initReminderSystem();
    backend.emit('reminder:water', 'water');
    backend.emit('reminder:stand', 'stand');
    await settle();
    expect(backend.notifications.map((n) => n.title)).toEqual([
      '💧 Time to Hydrate',
      '🧍 Time to Stand Up',
    ]);
    expect(backend.commandNames()).not.toContain('note_reminder_not_shown');
    expect(log).toHaveBeenCalledWith('Water reminder triggered');
    expect(log).toHaveBeenCalledWith('Stand reminder triggered');
    expect(log).toHaveBeenCalledWith('Reminder system initialized with action tracking');
  });

  it('handles nothing once stopped and each event once after a restart', async () => {
    const backend = installMockBackend();
    quietConsole();
    const first = await initReminderSystem();
    expect(first).toHaveLength(3);
    first.forEach((stop) => stop());
    await settle();
    // The back end no longer hands this page the actions: they take its own way.
    expect(backend.commandNames()).toContain('plugin:notification|remove_listener');
    expect(backend.actionListenerCount()).toBe(0);
    backend.emit('reminder:water');
    backend.performAction('WATER_REMINDER', 'done');
    await settle();
    expect(backend.notifications).toHaveLength(0);
    expect(readActivityStats().waterStreak).toBe(0);

    const second = await initReminderSystem();
    backend.emit('reminder:water');
    backend.performAction('WATER_REMINDER', 'done');
    await settle();
    expect(backend.notifications).toHaveLength(1);
    expect(readActivityStats().waterStreak).toBe(1);
    expect(backend.listenerCount('reminder:water')).toBe(1);
    expect(backend.actionListenerCount()).toBe(1);
    second.forEach((stop) => stop());
  });

  it('lists a reminder whose notification could not be shown as not shown', async () => {
    const backend = installMockBackend({ permission: 'denied' });
    quietConsole();
    backend.recentReminders = [
      { kind: 'water', at_ms: 2000, delivered: true, reason: null },
      { kind: 'stand', at_ms: 1000, delivered: true, reason: null },
    ];
    await initReminderSystem();
    backend.emit('reminder:water', 'water');
    await settle();
    expect(backend.notifications).toHaveLength(0);
    expect(backend.calls).toContainEqual({
      cmd: 'note_reminder_not_shown',
      args: { kind: 'water' },
    });
    expect(backend.recentReminders.map((entry) => entry.reason)).toEqual(['not_shown', null]);
  });

  it('still shows notifications when the action types are refused', async () => {
    const backend = installMockBackend();
    const { error } = quietConsole();
    backend.fail('plugin:notification|register_action_types', 'unsupported');
    const stops = await initReminderSystem();
    expect(stops).toHaveLength(2);
    expect(error).toHaveBeenCalledWith('Error setting up notification actions:', 'unsupported');
    backend.emit('reminder:stand');
    await settle();
    expect(backend.notifications).toHaveLength(1);
  });

  it('rejects when the events cannot be subscribed, leaving nothing subscribed', async () => {
    const backend = installMockBackend();
    quietConsole();
    backend.fail('plugin:event|listen', 'not permitted');
    await expect(initReminderSystem()).rejects.toBe('not permitted');
    expect(backend.actionListenerCount()).toBe(0);
  });
});

describe('notification buttons', () => {
  it.each([
    [{}, 'Snooze 5m'],
    [{ snooze_duration: 15 }, 'Snooze 15m'],
  ])('with settings %o the snooze button reads "%s"', async (settings, title) => {
    const backend = installMockBackend({ settings });
    quietConsole();
    await initReminderSystem();
    expect(backend.registeredActionTypes).toEqual(
      ['WATER_REMINDER', 'STAND_REMINDER'].map((id) => ({
        id,
        actions: [
          { id: 'done', title: 'Done ✓' },
          { id: 'snooze', title },
        ],
      })),
    );
  });
});
