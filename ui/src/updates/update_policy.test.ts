import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MockBackend, setBridge } from '../bridge';
import type { MockSetup } from '../bridge';
import {
  UPDATE_CHECK_INTERVAL_MS,
  checkForUpdates,
  checkForUpdatesNow,
  checkForUpdatesOnStartup,
  downloadAndInstallUpdate,
  restartApplication,
} from './index';

const NOW = Date.UTC(2025, 5, 1, 12, 0, 0);
const HOUR = 60 * 60 * 1000;

function backend(setup: MockSetup = {}): MockBackend {
  const mock = new MockBackend(setup);
  setBridge(mock);
  return mock;
}

function updateChecks(mock: MockBackend): number {
  return mock.commandNames().filter((cmd) => cmd === 'plugin:updater|check').length;
}

let log: ReturnType<typeof vi.spyOn>;
let errors: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  log = vi.spyOn(console, 'log').mockImplementation(() => {});
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

describe('checkForUpdates', () => {
  it('offers an update and stores when the check answered', async () => {
    const mock = backend({
      update: { version: '2.1.11', body: 'Notes', date: '2025-06-01T12:00:00Z' },
    });
    await expect(checkForUpdates()).resolves.toEqual({
      version: '2.1.11',
      currentVersion: '2.1.10',
      body: 'Notes',
      date: '2025-06-01T12:00:00Z',
    });
    expect(mock.settingsFile.last_update_check).toBe(NOW);
    expect(log.mock.calls).toEqual([['Checking for updates...'], ['Update available: 2.1.11']]);
    expect(mock.calls.find((c) => c.cmd === 'plugin:updater|check')?.args).toEqual({});
  });

  it('stores the time also when there is no update', async () => {
    const mock = backend();
    await expect(checkForUpdates()).resolves.toBeNull();
    expect(mock.settingsFile.last_update_check).toBe(NOW);
    expect(log).toHaveBeenLastCalledWith('No updates available');
  });

  it('leaves out absent notes and date', async () => {
    backend({ update: { version: '2.1.11' } });
    const info = await checkForUpdates();
    expect(info).toEqual({ version: '2.1.11', currentVersion: '2.1.10' });
  });

  it.each([
    ['the server cannot be reached', 'no route to host'],
    [
      'the manifest is refused',
      'the release manifest is not valid JSON: nested deeper than 64 levels',
    ],
  ])('stores nothing when %s, so the next start checks again', async (_, failure) => {
    const last = NOW - 25 * HOUR;
    const mock = backend({
      settings: { last_update_check: last },
      failures: { 'plugin:updater|check': failure },
    });
    await expect(checkForUpdates()).resolves.toBeNull();
    expect(mock.settingsFile.last_update_check).toBe(last);
    expect(errors).toHaveBeenCalledWith('Failed to check for updates:', failure);

    vi.setSystemTime(NOW + HOUR);
    await expect(checkForUpdatesOnStartup()).resolves.toBeNull();
    expect(updateChecks(mock)).toBe(2);
  });

  it('a manual check stores its time only when it was answered', async () => {
    const failing = backend({ failures: { 'plugin:updater|check': 'no route to host' } });
    await expect(checkForUpdatesNow()).resolves.toEqual({
      kind: 'failed',
      error: 'no route to host',
    });
    expect(failing.settingsFile).not.toHaveProperty('last_update_check');

    const answering = backend();
    await expect(checkForUpdatesNow()).resolves.toEqual({ kind: 'latest' });
    expect(answering.settingsFile.last_update_check).toBe(NOW);
  });

  it('makes no request while automatic updates are off', async () => {
    const mock = backend({
      settings: { auto_update_enabled: false },
      update: { version: '2.1.11' },
    });
    await expect(checkForUpdates()).resolves.toBeNull();
    expect(updateChecks(mock)).toBe(0);
    expect(log.mock.calls).toEqual([['Auto-update is disabled']]);
  });
});

describe('checkForUpdatesOnStartup', () => {
  it.each([
    ['23 hours ago', NOW - 23 * HOUR, false],
    ['just under a day ago', NOW - UPDATE_CHECK_INTERVAL_MS + 1, false],
    ['in the future', NOW + HOUR, false],
    ['exactly a day ago', NOW - UPDATE_CHECK_INTERVAL_MS, true],
    ['25 hours ago', NOW - 25 * HOUR, true],
    ['never (null)', null, true],
    ['never (0)', 0, true],
  ])('with the last check %s it checks: %s', async (_, last, checks) => {
    const mock = backend({ settings: { last_update_check: last }, update: { version: '2.1.11' } });
    const found = await checkForUpdatesOnStartup();
    expect(updateChecks(mock)).toBe(checks ? 1 : 0);
    expect(found?.version ?? null).toBe(checks ? '2.1.11' : null);
    if (!checks)
      expect(log.mock.calls).toEqual([['Skipping update check - already checked today']]);
  });

  it('says nothing and checks nothing while automatic updates are off', async () => {
    const mock = backend({ settings: { auto_update_enabled: false } });
    await expect(checkForUpdatesOnStartup()).resolves.toBeNull();
    expect(updateChecks(mock)).toBe(0);
    expect(log).not.toHaveBeenCalled();
  });

  it('skips the next start after a manual check', async () => {
    const mock = backend({ update: { version: '2.1.11' } });
    await checkForUpdates();
    vi.setSystemTime(NOW + 2 * HOUR);
    await expect(checkForUpdatesOnStartup()).resolves.toBeNull();
    expect(updateChecks(mock)).toBe(1);
  });

  it('reports a settings failure on its own line', async () => {
    backend({ failures: { 'plugin:store|load': 'disk gone' } });
    await expect(checkForUpdatesOnStartup()).resolves.toBeNull();
    expect(errors).toHaveBeenCalledWith('Failed to check for updates on startup:', 'disk gone');
  });
});

describe('downloadAndInstallUpdate', () => {
  it('reports progress from the events and installs', async () => {
    const mock = backend({ update: { version: '2.1.11', size: 1000 } });
    const progress: number[] = [];
    await expect(downloadAndInstallUpdate((p) => progress.push(p))).resolves.toBe(true);
    expect(progress).toEqual([0, 50, 100, 100]);
    expect(log.mock.calls).toEqual([
      ['Downloading and installing update...'],
      ['Download started'],
      ['Downloaded 500 bytes'],
      ['Downloaded 500 bytes'],
      ['Download finished'],
      ['Update installed successfully'],
    ]);
    const install = mock.calls.find((c) => c.cmd === 'plugin:updater|download_and_install');
    expect(Object.keys(install?.args ?? {})).toEqual(['rid', 'onEvent']);
    expect(mock.settingsFile).not.toHaveProperty('last_update_check');
  });

  it('answers false when no update is offered any more', async () => {
    backend();
    await expect(downloadAndInstallUpdate(() => {})).resolves.toBe(false);
    expect(log).toHaveBeenLastCalledWith('No update available to install');
  });

  it('answers false when the installation fails', async () => {
    backend({
      update: { version: '2.1.11' },
      failures: { 'plugin:updater|download_and_install': 'signature mismatch' },
    });
    await expect(downloadAndInstallUpdate(() => {})).resolves.toBe(false);
    expect(errors).toHaveBeenCalledWith(
      'Failed to download and install update:',
      'signature mismatch',
    );
  });
});

describe('restartApplication', () => {
  it('asks the back end to restart', async () => {
    const mock = backend();
    await expect(restartApplication()).resolves.toBe(true);
    expect(mock.restarted).toBe(true);
    expect(log).toHaveBeenCalledWith('Restarting application...');
  });

  it('never throws, and answers false when the restart is refused', async () => {
    backend({ failures: { 'plugin:process|restart': 'nope' } });
    await expect(restartApplication()).resolves.toBe(false);
  });
});
