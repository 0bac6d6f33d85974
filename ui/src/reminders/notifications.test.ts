import { describe, expect, it } from 'vitest';
import { installMockBackend } from '../testing/mock_backend';
import {
  checkNotificationPermission,
  openNotificationSettings,
  requestNotificationPermission,
  sendReminderNotification,
  sendWelcomeNotification,
} from './index';

function quietConsole() {
  return {
    log: vi.spyOn(console, 'log').mockImplementation(() => {}),
    warn: vi.spyOn(console, 'warn').mockImplementation(() => {}),
    error: vi.spyOn(console, 'error').mockImplementation(() => {}),
  };
}

describe('notification permission', () => {
  it.each([
    ['granted', undefined, true],
    ['denied', undefined, false],
    ['default', true, true],
    ['default', null, false],
  ] as const)('state %s (service says %s) answers %s', async (state, serviceAnswer, expected) => {
    const backend = installMockBackend({ permission: state });
    if (serviceAnswer !== undefined) {
      backend.permission = state;
      // The mock answers is_permission_granted from its state; override it for the case.
      const original = backend.invoke.bind(backend);
      backend.invoke = (cmd, args) =>
        cmd === 'plugin:notification|is_permission_granted'
          ? Promise.resolve(serviceAnswer)
          : original(cmd, args);
    }
    expect(await checkNotificationPermission()).toBe(expected);
  });

  it('answers false and logs when the check fails', async () => {
    const backend = installMockBackend();
    backend.fail('plugin:notification|permission_state', 'no service');
    const { error } = quietConsole();
    expect(await checkNotificationPermission()).toBe(false);
    expect(error).toHaveBeenCalledWith('Error checking notification permission:', 'no service');
  });

  it('answers "denied" and logs when the request fails', async () => {
    const backend = installMockBackend();
    backend.fail('plugin:notification|request_permission', 'no service');
    const { error } = quietConsole();
    expect(await requestNotificationPermission()).toBe('denied');
    expect(error).toHaveBeenCalledWith('Error requesting notification permission:', 'no service');
  });
});

describe('sendReminderNotification', () => {
  it('asks for permission when undetermined and shows the notification once granted', async () => {
    const backend = installMockBackend({
      permission: 'default',
      permissionRequestAnswer: 'granted',
    });
    const { log } = quietConsole();
    expect(await sendReminderNotification('water')).toBe(true);
    expect(backend.commandNames()).toEqual([
      'plugin:notification|permission_state',
      'plugin:notification|is_permission_granted',
      'plugin:notification|request_permission',
      'plugin:notification|notify',
    ]);
    expect(backend.notifications).toEqual([
      {
        title: '💧 Time to Hydrate',
        body: 'Take a moment to drink some water. Your body will thank you!',
        actionTypeId: 'WATER_REMINDER',
        silent: false,
        sound: 'default',
      },
    ]);
    expect(log.mock.calls.map((call) => call[0])).toEqual([
      'Notification permission status:',
      'Requesting notification permission...',
      'Permission request result:',
      'Sending notification:',
      'Notification options:',
      'Notification sent successfully!',
    ]);
  });

  it('shows nothing and warns when permission is denied, asking again next time', async () => {
    const backend = installMockBackend({ permission: 'denied' });
    const { warn } = quietConsole();
    expect(await sendReminderNotification('stand')).toBe(false);
    expect(await sendReminderNotification('stand')).toBe(false);
    expect(backend.notifications).toEqual([]);
    expect(warn).toHaveBeenCalledWith('Notification permission not granted');
    expect(
      backend.commandNames().filter((cmd) => cmd === 'plugin:notification|request_permission'),
    ).toHaveLength(2);
  });

  it.each([
    ['false', { silent: true }],
    ['true', { silent: false, sound: 'default' }],
    ['FALSE', { silent: false, sound: 'default' }],
    [null, { silent: false, sound: 'default' }],
  ])('sound preference %s gives %o', async (stored, expected) => {
    const backend = installMockBackend();
    quietConsole();
    if (stored !== null) window.localStorage.setItem('quorvil-sound', stored);
    await sendReminderNotification('stand');
    const { title, body, actionTypeId, ...rest } = backend.notifications[0];
    expect(title).toBe('🧍 Time to Stand Up');
    expect(body).toBe('Take a break and stretch your legs. A short walk can boost your energy!');
    expect(actionTypeId).toBe('STAND_REMINDER');
    expect(rest).toEqual(expected);
  });

  it('sends the welcome notification without actions', async () => {
    const backend = installMockBackend();
    quietConsole();
    expect(await sendWelcomeNotification()).toBe(true);
    expect(backend.notifications[0]).toEqual({
      title: '🎉 Welcome to Quorvil!',
      body: "You're all set! Quorvil will gently remind you to stay hydrated and take breaks.",
      silent: false,
      sound: 'default',
    });
  });

  it('answers false and logs when showing fails', async () => {
    const backend = installMockBackend();
    backend.fail('plugin:notification|notify', 'bus gone');
    const { error } = quietConsole();
    expect(await sendReminderNotification('water')).toBe(false);
    expect(error).toHaveBeenCalledWith('Error sending notification:', 'bus gone');
  });
});

describe('openNotificationSettings', () => {
  it('opens the Notifications pane through the opener, logging a failure', async () => {
    const backend = installMockBackend();
    await openNotificationSettings();
    expect(backend.openedUrls).toEqual([
      'x-apple.systempreferences:com.apple.preference.notifications',
    ]);
    backend.fail('plugin:opener|open_url', 'no handler');
    const { error } = quietConsole();
    await openNotificationSettings();
    expect(error).toHaveBeenCalledWith('Error opening notification settings:', 'no handler');
  });
});
