import { describe, expect, it } from 'vitest';
import { installMockBackend } from '../testing/mock_backend';
import { applyStartAtLogin, isLoginItemEnabled, setLoginItemEnabled } from './index';

const autostartCalls = (backend: ReturnType<typeof installMockBackend>) =>
  backend.commandNames().filter((cmd) => cmd.startsWith('plugin:autostart'));

describe('applyStartAtLogin', () => {
  it.each([
    // wanted, registered before, calls after the status query, registered after
    [true, false, ['plugin:autostart|enable'], true],
    [true, true, [], true],
    [false, true, ['plugin:autostart|disable'], false],
    [false, false, [], false],
  ])('wanted %s with the item registered %s', async (wanted, registered, calls, after) => {
    const backend = installMockBackend();
    backend.autostartEnabled = registered;
    expect(await applyStartAtLogin(wanted)).toBe(true);
    expect(backend.settingsFile).toEqual({ start_at_login: wanted });
    expect(autostartCalls(backend)).toEqual(['plugin:autostart|is_enabled', ...calls]);
    expect(backend.autostartEnabled).toBe(after);
    // The wish is stored before the facility is asked.
    const names = backend.commandNames();
    expect(names.indexOf('plugin:store|save')).toBeLessThan(
      names.indexOf('plugin:autostart|is_enabled'),
    );
  });

  it('rejects without asking the facility when the wish cannot be stored', async () => {
    const backend = installMockBackend();
    backend.fail('plugin:store|save', 'disk full');
    await expect(applyStartAtLogin(true)).rejects.toBe('disk full');
    expect(autostartCalls(backend)).toEqual([]);
  });

  it('treats a failed status query as not registered: on still writes, off removes nothing', async () => {
    const backend = installMockBackend();
    backend.fail('plugin:autostart|is_enabled', 'no home directory');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await applyStartAtLogin(true);
    expect(backend.autostartEnabled).toBe(true);
    await applyStartAtLogin(false);
    expect(backend.autostartEnabled).toBe(true);
    expect(errors).toHaveBeenCalledWith('Error checking autostart status:', 'no home directory');
  });

  it('logs a failed enable or disable and keeps the stored wish', async () => {
    const backend = installMockBackend();
    backend.fail('plugin:autostart|enable', 'cannot write entry');
    backend.fail('plugin:autostart|disable', 'cannot delete entry');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await applyStartAtLogin(true)).toBe(false);
    expect(backend.settingsFile).toEqual({ start_at_login: true });
    expect(errors).toHaveBeenCalledWith('Error enabling autostart:', 'cannot write entry');
    backend.autostartEnabled = true;
    expect(await applyStartAtLogin(false)).toBe(false);
    expect(backend.settingsFile).toEqual({ start_at_login: false });
    expect(errors).toHaveBeenCalledWith('Error disabling autostart:', 'cannot delete entry');
    expect(await setLoginItemEnabled(false)).toBe(false);
  });

  it('answers the registration state and false after a failure', async () => {
    const backend = installMockBackend();
    backend.autostartEnabled = true;
    expect(await isLoginItemEnabled()).toBe(true);
    backend.fail('plugin:autostart|is_enabled');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(await isLoginItemEnabled()).toBe(false);
  });
});
