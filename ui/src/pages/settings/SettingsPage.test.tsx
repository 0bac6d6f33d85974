import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import appConfig from '../../../../config/quorvil.conf.json';
import packageInfo from '../../../package.json';
import { DOWNLOAD_OUTCOME_EVENT, exportFileName } from '../../activity_stats';
import type { MockBackend, MockSetup } from '../../bridge';
import { EXTERNAL_LINKS } from '../../controls';
import { installMockBackend, settle } from '../../testing/mock_backend';
import { checkForUpdatesNow, resetUpdateKnowledge } from '../../updates';
import { APP_VERSION, SettingsPage } from './index';

vi.mock('../../updates', async (original) => {
  const real = await original<typeof import('../../updates')>();
  return { ...real, checkForUpdatesNow: vi.fn(real.checkForUpdatesNow) };
});

async function show(setup: MockSetup = {}, tab?: string) {
  const backend = installMockBackend(setup);
  const onRestartSetup = vi.fn();
  render(<SettingsPage onRestartSetup={onRestartSetup} />);
  if (tab) {
    await userEvent.click(screen.getByRole('tab', { name: tab }));
    const id = `settings-tab-${tab.toLowerCase()}`;
    await waitFor(() =>
      expect(screen.getByRole('tabpanel')).toHaveAttribute('aria-labelledby', id),
    );
  }
  await waitForTab();
  return { backend, onRestartSetup };
}

async function waitForTab() {
  await waitFor(() => expect(screen.queryByText('Loading settings...')).not.toBeInTheDocument());
}

const pressedIn = (group: string) =>
  within(screen.getByRole('group', { name: group }))
    .getAllByRole('button')
    .filter((button) => button.getAttribute('aria-pressed') === 'true')
    .map((button) => button.textContent);

const sent = (backend: MockBackend) =>
  backend.calls.filter((call) => !call.cmd.startsWith('plugin:'));

beforeEach(() => resetUpdateKnowledge());

describe('SettingsPage: Reminders tab', () => {
  it('opens on the Reminders tab with the stored values, including intervals the other pages lack', async () => {
    installMockBackend({
      settings: { water_interval: 20, stand_interval: 25, snooze_duration: 10 },
    });
    render(<SettingsPage onRestartSetup={() => {}} />);
    expect(screen.getByRole('tab', { name: 'Reminders' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('Loading settings...')).toBeInTheDocument();
    await waitForTab();
    expect(pressedIn('Water interval')).toEqual(['20 min']);
    expect(pressedIn('Stand interval')).toEqual([]);
    expect(screen.getByRole('combobox', { name: 'Snooze duration' })).toHaveValue('10');
  });

  it('follows a reminder switched from the tray while the tab is shown', async () => {
    const { backend } = await show();
    const water = () => screen.getByRole('switch', { name: 'Toggle water reminder' });
    expect(water()).toBeChecked();
    await act(async () => {
      backend.switchFromTray('water', false);
      await settle();
    });
    expect(water()).not.toBeChecked();
    expect(screen.getByRole('switch', { name: 'Toggle stand reminder' })).toBeChecked();
  });

  it('turning water off disables its grid and keeps the choice highlighted and stored', async () => {
    const { backend } = await show({ settings: { water_interval: 90 } });
    await userEvent.click(screen.getByRole('switch', { name: 'Toggle water reminder' }));
    expect(
      within(screen.getByRole('group', { name: 'Water interval' })).getByText('15 min'),
    ).toBeDisabled();
    expect(pressedIn('Water interval')).toEqual(['1.5 hours']);
    await act(() => settle());
    expect(backend.settingsFile).toEqual({ water_interval: 90, water_enabled: false });
    expect(sent(backend)).toEqual([{ cmd: 'set_water_enabled', args: { enabled: false } }]);
  });

  it('"2 hours" for stand stores 120 and sends it; the snooze choice is stored as a number', async () => {
    const { backend } = await show();
    await userEvent.click(
      within(screen.getByRole('group', { name: 'Stand interval' })).getByText('2 hours'),
    );
    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'Snooze duration' }), '15');
    await act(() => settle());
    expect(backend.settingsFile).toEqual({ stand_interval: 120, snooze_duration: 15 });
    expect(sent(backend)).toEqual([
      { cmd: 'set_stand_interval', args: { minutes: 120 } },
      { cmd: 'set_snooze_duration', args: { minutes: 15 } },
    ]);
  });

  it.each([
    [
      'water switch',
      () => screen.getByRole('switch', { name: 'Toggle water reminder' }),
      'Error updating water enabled:',
    ],
    [
      'stand switch',
      () => screen.getByRole('switch', { name: 'Toggle stand reminder' }),
      'Error updating stand enabled:',
    ],
    [
      'water interval',
      () => within(screen.getByRole('group', { name: 'Water interval' })).getByText('45 min'),
      'Error updating water interval:',
    ],
    [
      'stand interval',
      () => within(screen.getByRole('group', { name: 'Stand interval' })).getByText('30 min'),
      'Error updating stand interval:',
    ],
  ])(
    'a failed store of the %s logs its line, sends nothing, shows the stored value and says so',
    async (_, control, line) => {
      const { backend } = await show();
      backend.fail('plugin:store|save', 'disk full');
      const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
      const before =
        control().getAttribute('aria-checked') ?? control().getAttribute('aria-pressed');
      await userEvent.click(control());
      await act(() => settle());
      expect(errors).toHaveBeenCalledWith(line, 'disk full');
      expect(sent(backend)).toEqual([]);
      expect(control().getAttribute('aria-checked') ?? control().getAttribute('aria-pressed')).toBe(
        before,
      );
      expect(screen.getByRole('alert')).toHaveTextContent(/was not saved \(disk full\)/);
      // The unsaved value is not written later by another change either.
      backend.succeed('plugin:store|save');
      await userEvent.selectOptions(
        screen.getByRole('combobox', { name: 'Snooze duration' }),
        '10',
      );
      await act(() => settle());
      expect(backend.settingsFile).toEqual({ snooze_duration: 10 });
      // Escape closes the notice, and only the notice: the window's other
      // Escape users (the notification banner) see the press taken.
      const taken: boolean[] = [];
      const later = (event: KeyboardEvent) => taken.push(event.defaultPrevented);
      window.addEventListener('keydown', later);
      await userEvent.keyboard('{Escape}');
      window.removeEventListener('keydown', later);
      expect(screen.queryByRole('alert')).not.toBeInTheDocument();
      expect(taken).toEqual([true]);
    },
  );

  it('a refused snooze command logs its line; the store keeps the value', async () => {
    const { backend } = await show();
    backend.fail('set_snooze_duration', 'engine unavailable');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'Snooze duration' }), '10');
    await act(() => settle());
    expect(errors).toHaveBeenCalledWith('Error updating snooze duration:', 'engine unavailable');
    expect(backend.settingsFile).toEqual({ snooze_duration: 10 });
    expect(screen.getByRole('combobox', { name: 'Snooze duration' })).toHaveValue('10');
    expect(screen.getByRole('alert')).toHaveTextContent(
      'was saved, but the running reminders did not take it (engine unavailable)',
    );
    // The notifications' button keeps naming the length a snooze still lasts.
    expect(JSON.stringify(backend.registeredActionTypes)).not.toContain('Snooze 10m');
  });

  it('renames the notifications’ snooze button after the new duration', async () => {
    const { backend } = await show();
    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'Snooze duration' }), '15');
    await act(() => settle());
    expect(backend.registeredActionTypes.at(-1)).toEqual({
      id: 'STAND_REMINDER',
      actions: [
        { id: 'done', title: 'Done ✓' },
        { id: 'snooze', title: 'Snooze 15m' },
      ],
    });
  });

  it('"Remind me again when a snooze ends" is off at first; turning it on stores then sends', async () => {
    const { backend } = await show();
    const comeback = screen.getByRole('switch', { name: 'Remind me again when a snooze ends' });
    expect(comeback).not.toBeChecked();
    await userEvent.click(comeback);
    await act(() => settle());
    expect(comeback).toBeChecked();
    expect(backend.settingsFile).toEqual({ snooze_comeback_enabled: true });
    expect(sent(backend)).toEqual([
      { cmd: 'set_snooze_comeback_enabled', args: { enabled: true } },
    ]);
  });

  it('a refused snooze come-back command logs its line; the store keeps the value', async () => {
    const { backend } = await show({ settings: { snooze_comeback_enabled: true } });
    backend.fail('set_snooze_comeback_enabled', 'engine busy');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const comeback = screen.getByRole('switch', { name: 'Remind me again when a snooze ends' });
    expect(comeback).toBeChecked();
    await userEvent.click(comeback);
    await act(() => settle());
    expect(comeback).not.toBeChecked();
    expect(backend.settingsFile).toEqual({ snooze_comeback_enabled: false });
    expect(errors).toHaveBeenCalledWith('Error updating snooze comeback:', 'engine busy');
  });

  it('logs a failed read and shows the defaults', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await show({ failures: { 'plugin:store|load': 'unreadable' } });
    expect(errors).toHaveBeenCalledWith('Error loading reminder settings:', 'unreadable');
    expect(pressedIn('Water interval')).toEqual(['30 min']);
    expect(pressedIn('Stand interval')).toEqual(['1 hour']);
    expect(screen.getByRole('switch', { name: 'Toggle water reminder' })).toBeChecked();
  });
});

describe('SettingsPage: Schedule tab', () => {
  it('offers the same work-hours card: stored values, and a change stored then sent', async () => {
    const { backend } = await show(
      { settings: { work_hours_enabled: true, work_days: ['mon', 'wed'] } },
      'Schedule',
    );
    const toggle = screen.getByRole('switch', { name: 'Toggle work hours' });
    expect(toggle).toBeChecked();
    expect(pressedIn('Working days')).toEqual(['Mon', 'Wed']);
    expect(
      screen.getByText('Reminders come only from 09:00 to 18:00 on Mon, Wed.'),
    ).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('Start'), { target: { value: '08:15' } });
    await act(() => settle());
    expect(backend.settingsFile.work_hours_start).toBe('08:15');
    expect(sent(backend).at(-1)).toEqual({ cmd: 'set_work_hours_start', args: { time: '08:15' } });
    await userEvent.click(toggle);
    await act(() => settle());
    expect(screen.getByLabelText('Start')).toBeDisabled();
    expect(backend.engine.work_hours_enabled).toBe(false);
  });

  it('shows the quiet hours and start at login; a cleared start leaves nothing before " to "', async () => {
    const { backend } = await show({ settings: { start_at_login: false } }, 'Schedule');
    expect(screen.getByRole('switch', { name: 'Toggle start at login' })).not.toBeChecked();
    fireEvent.change(screen.getByLabelText('Start Time'), { target: { value: '' } });
    expect(screen.getByText(/^Reminders will be paused from/).textContent).toBe(
      'Reminders will be paused from  to 07:00',
    );
    await act(() => settle());
    expect(sent(backend)).toEqual([{ cmd: 'set_quiet_hours_start', args: { time: '' } }]);
  });

  it('turning quiet hours off disables the fields and removes the line', async () => {
    const { backend } = await show({}, 'Schedule');
    await userEvent.click(screen.getByRole('switch', { name: 'Toggle quiet hours' }));
    expect(screen.getByLabelText('End Time')).toBeDisabled();
    expect(screen.queryByText(/^Reminders will be paused/)).not.toBeInTheDocument();
    await act(() => settle());
    expect(sent(backend)).toEqual([{ cmd: 'set_quiet_hours_enabled', args: { enabled: false } }]);
  });

  it('the start-at-login switch stores the wish and registers or removes the login item', async () => {
    const { backend } = await show({}, 'Schedule');
    backend.autostartEnabled = true;
    await userEvent.click(screen.getByRole('switch', { name: 'Toggle start at login' }));
    await act(() => settle());
    expect(backend.settingsFile).toEqual({ start_at_login: false });
    expect(backend.autostartEnabled).toBe(false);
    await userEvent.click(screen.getByRole('switch', { name: 'Toggle start at login' }));
    await act(() => settle());
    expect(backend.autostartEnabled).toBe(true);
  });

  it('logs a failed store of start at login, puts the switch back and says so', async () => {
    const { backend } = await show({}, 'Schedule');
    backend.fail('plugin:store|save', 'disk full');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await userEvent.click(screen.getByRole('switch', { name: 'Toggle start at login' }));
    await act(() => settle());
    expect(errors).toHaveBeenCalledWith('Error updating start at login:', 'disk full');
    expect(screen.getByRole('switch', { name: 'Toggle start at login' })).toBeChecked();
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Your change to start at login was not saved (disk full), so the saved value is shown again.',
    );
    expect(backend.commandNames()).not.toContain('plugin:autostart|is_enabled');
  });

  it('says so when the login entry cannot follow the switch', async () => {
    const { backend } = await show({ settings: { start_at_login: false } }, 'Schedule');
    backend.fail('plugin:autostart|enable', 'cannot write entry');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await userEvent.click(screen.getByRole('switch', { name: 'Toggle start at login' }));
    await act(() => settle());
    expect(backend.settingsFile).toEqual({ start_at_login: true });
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Quorvil could not add itself to the programs that start at login, so it will not start by itself.',
    );
  });

  it('logs a failed read and shows the defaults', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await show({ failures: { 'plugin:store|load': 'unreadable' } }, 'Schedule');
    expect(errors).toHaveBeenCalledWith('Error loading schedule settings:', 'unreadable');
    expect(screen.getByLabelText('Start Time')).toHaveValue('22:00');
    expect(screen.getByRole('switch', { name: 'Toggle start at login' })).toBeChecked();
  });
});

describe('SettingsPage: About tab', () => {
  it('keeps reminders on screen only when asked: stored for the back end, sent to nobody', async () => {
    const { backend } = await show();
    const keep = () =>
      screen.getByRole('switch', { name: 'Keep reminders on screen until I answer' });
    expect(keep()).not.toBeChecked();
    await userEvent.click(keep());
    await act(() => settle());
    expect(keep()).toBeChecked();
    expect(backend.settingsFile).toEqual({ keep_reminders_on_screen: true });
    expect(sent(backend)).toEqual([]);

    backend.fail('plugin:store|save', 'disk full');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await userEvent.click(keep());
    await act(() => settle());
    expect(errors).toHaveBeenCalledWith('Error updating keep reminders on screen:', 'disk full');
    expect(keep()).toBeChecked();
    expect(screen.getByRole('alert')).toHaveTextContent(
      'The notification setting was not saved (disk full).',
    );
  });

  it('shows the stored choice to keep reminders on screen', async () => {
    await show({ settings: { keep_reminders_on_screen: true } });
    await waitFor(() =>
      expect(
        screen.getByRole('switch', { name: 'Keep reminders on screen until I answer' }),
      ).toBeChecked(),
    );
  });

  it('shows the version, which matches the package and the program it is built into', async () => {
    await show({}, 'About');
    expect(screen.getByText('v2.1.10')).toBeInTheDocument();
    expect(APP_VERSION).toBe(packageInfo.version);
    expect(APP_VERSION).toBe(appConfig.version);
    // The feedback form comes in its own script.
    expect(await screen.findByText("How's your experience with Quorvil?")).toBeInTheDocument();
  });

  it('shows the feedback form together with the tab, not after it', async () => {
    // Fresh modules, so the form's script has not loaded yet in this test.
    vi.resetModules();
    const fresh = {
      ...(await import('./index')),
      ...(await import('./AboutTab')),
      ...(await import('../../testing/mock_backend')),
    };
    fresh.installMockBackend({});
    render(<fresh.SettingsPage onRestartSetup={() => {}} />);
    await waitForTab();
    // The page has started loading the form; once that is done, the tab brings it in the same commit.
    await act(() => fresh.preloadFeedbackForm());
    await userEvent.click(screen.getByRole('tab', { name: 'About' }));
    await waitFor(() =>
      expect(screen.getByRole('tabpanel')).toHaveAttribute('aria-labelledby', 'settings-tab-about'),
    );
    expect(screen.getByText("How's your experience with Quorvil?")).toBeInTheDocument();
  });

  it('says how an export ended only once the window host has told it', async () => {
    vi.stubGlobal(
      'URL',
      Object.assign(URL, { createObjectURL: () => 'blob:x', revokeObjectURL: vi.fn() }),
    );
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    const name = (format: string) => exportFileName(format as 'json' | 'csv');
    const line = () => screen.queryByText(/^(Saving|Saved|The export)/);
    const ended = (detail: object) =>
      act(() => {
        window.dispatchEvent(new CustomEvent(DOWNLOAD_OUTCOME_EVENT, { detail }));
      });
    await show({}, 'About');

    await userEvent.click(screen.getByRole('button', { name: 'Export as JSON' }));
    expect(line()).toHaveTextContent(`Saving ${name('json')}...`);
    // Another file's outcome, or a malformed one, changes nothing.
    ended({ name: 'other.json', outcome: 'saved', path: '/tmp/other.json' });
    ended({ name: name('json'), outcome: 'saved' });
    expect(line()).toHaveTextContent(`Saving ${name('json')}...`);
    ended({ name: name('json'), outcome: 'saved', path: `/home/u/Downloads/${name('json')}` });
    expect(line()).toHaveTextContent(`Saved to /home/u/Downloads/${name('json')}`);
    expect(line()).not.toHaveClass('about-result--error');

    await userEvent.click(screen.getByRole('button', { name: 'Export as CSV' }));
    ended({ name: name('csv'), outcome: 'failed', error: 'No space left on device' });
    expect(line()).toHaveTextContent('The export failed (No space left on device).');
    expect(line()).toHaveClass('about-result--error');

    // A cancelled save dialog leaves nothing claimed.
    await userEvent.click(screen.getByRole('button', { name: 'Export as JSON' }));
    ended({ name: name('json'), outcome: 'cancelled' });
    expect(line()).toBeNull();
  });

  it('the automatic-updates switch is stored first, then shown; a failed store leaves it', async () => {
    const { backend } = await show({ settings: { auto_update_enabled: false } }, 'About');
    const toggle = () => screen.getByRole('switch', { name: 'Automatic Updates' });
    await waitFor(() => expect(toggle()).not.toBeChecked());
    await userEvent.click(toggle());
    await waitFor(() => expect(toggle()).toBeChecked());
    expect(backend.settingsFile).toEqual({ auto_update_enabled: true });
    backend.fail('plugin:store|save', 'disk full');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await userEvent.click(toggle());
    await act(() => settle());
    expect(toggle()).toBeChecked();
    expect(screen.getByRole('alert')).toHaveTextContent(
      'The automatic updates setting was not saved (disk full).',
    );
  });

  it('"Check for Updates" shows "Checking..." and then what the check answers', async () => {
    let answer: (value: Awaited<ReturnType<typeof checkForUpdatesNow>>) => void = () => {};
    vi.mocked(checkForUpdatesNow).mockImplementationOnce(
      () => new Promise((resolve) => (answer = resolve)),
    );
    const onUpdateFound = vi.fn();
    installMockBackend();
    render(<SettingsPage onRestartSetup={() => {}} onUpdateFound={onUpdateFound} />);
    await userEvent.click(screen.getByRole('tab', { name: 'About' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Check for Updates' }));
    expect(screen.getByRole('button', { name: 'Checking...' })).toBeDisabled();
    const update = { version: '2.2.0', currentVersion: '2.1.10' };
    await act(async () => answer({ kind: 'available', update }));
    expect(screen.getByText('Update available: v2.2.0')).toBeInTheDocument();
    // The window's update panel offers what the check found.
    expect(onUpdateFound).toHaveBeenCalledWith(update);
    await userEvent.click(screen.getByRole('button', { name: 'Check for Updates' }));
    expect(await screen.findByText("You're running the latest version")).toBeInTheDocument();
    expect(screen.queryByText('Update available: v2.2.0')).not.toBeInTheDocument();
  });

  it.each([
    ['network unreachable', 'The check for updates failed: network unreachable'],
    // The back end's reason, which says what to do.
    [
      "updates are turned off: /opt/q holds .directory, which is not Quorvil's; install Quorvil into a folder of its own",
      "Updates are off for this copy: /opt/q holds .directory, which is not Quorvil's; install Quorvil into a folder of its own.",
    ],
  ])('a check that fails with "%s" says so, never "latest"', async (error, text) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { backend } = await show({}, 'About');
    backend.fail('plugin:updater|check', error);
    await userEvent.click(screen.getByRole('button', { name: 'Check for Updates' }));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.queryByText("You're running the latest version")).not.toBeInTheDocument();
  });

  it('runs a check the user asks for even with automatic updates off', async () => {
    const { backend } = await show(
      { settings: { auto_update_enabled: false }, update: { version: '2.2.0' } },
      'About',
    );
    await userEvent.click(screen.getByRole('button', { name: 'Check for Updates' }));
    expect(await screen.findByText('Update available: v2.2.0')).toBeInTheDocument();
    expect(backend.commandNames()).toContain('plugin:updater|check');
  });

  it('disables the automatic-update switch once a check has found this copy cannot update itself', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { backend } = await show({}, 'About');
    const toggle = () => screen.getByRole('switch', { name: 'Automatic Updates' });
    await waitFor(() => expect(toggle()).toBeChecked());
    backend.fail('plugin:updater|check', 'updates are turned off: not a bundle');
    await userEvent.click(screen.getByRole('button', { name: 'Check for Updates' }));
    await waitFor(() => expect(toggle()).toBeDisabled());
    expect(toggle()).not.toBeChecked();
    expect(toggle()).toHaveAccessibleDescription('This copy does not update itself');
  });

  it.each([
    [false, true, 'This copy does not update itself'],
    [true, false, 'Check for updates automatically'],
  ])(
    'with self-updating %s the switch is disabled=%s from the first showing, before any check',
    async (selfUpdating, disabled, line) => {
      const { backend } = await show({ selfUpdating }, 'About');
      const toggle = () => screen.getByRole('switch', { name: 'Automatic Updates' });
      await waitFor(() => expect(toggle().hasAttribute('disabled')).toBe(disabled));
      expect(toggle()).toHaveAccessibleDescription(line);
      expect(toggle().getAttribute('aria-checked')).toBe(String(!disabled));
      expect(backend.commandNames()).toContain('get_update_support');
      expect(backend.commandNames()).not.toContain('plugin:updater|check');
    },
  );

  it('leaves the switch usable when the back end cannot say, and a check still tells', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { backend } = await show(
      { failures: { get_update_support: 'no such command' } },
      'About',
    );
    const toggle = () => screen.getByRole('switch', { name: 'Automatic Updates' });
    await act(() => settle());
    expect(errors).toHaveBeenCalledWith(
      'Error asking whether this copy updates itself:',
      'no such command',
    );
    expect(toggle()).toBeEnabled();
    backend.fail('plugin:updater|check', 'updates are turned off: not a bundle');
    await userEvent.click(screen.getByRole('button', { name: 'Check for Updates' }));
    await waitFor(() => expect(toggle()).toBeDisabled());
  });

  it('opens the help links through the opener, and the page opens them itself when that fails', async () => {
    const { backend } = await show({}, 'About');
    await userEvent.click(screen.getByRole('button', { name: /FAQ & Documentation/ }));
    await userEvent.click(screen.getByRole('button', { name: /Contact Support/ }));
    await userEvent.click(screen.getByRole('button', { name: 'Privacy Policy' }));
    await act(() => settle());
    expect(backend.openedUrls).toEqual([
      EXTERNAL_LINKS.FAQ,
      EXTERNAL_LINKS.SUPPORT_EMAIL,
      EXTERNAL_LINKS.PRIVACY,
    ]);
    backend.fail('plugin:opener|open_url', 'no handler');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await userEvent.click(screen.getByRole('button', { name: 'Terms of Service' }));
    await act(() => settle());
    expect(errors).toHaveBeenCalledWith('Error opening external link:', 'no handler');
    expect(open).toHaveBeenCalledWith(EXTERNAL_LINKS.TERMS, '_blank');
  });

  it('"Restart Setup" resets only the onboarding flags, then returns to setup', async () => {
    const settings = { onboarding_completed: true, first_launch: false, water_interval: 45 };
    const { backend, onRestartSetup } = await show({ settings }, 'About');
    await userEvent.click(screen.getByRole('button', { name: 'Restart Setup' }));
    await waitFor(() => expect(onRestartSetup).toHaveBeenCalledTimes(1));
    expect(backend.settingsFile).toEqual({
      onboarding_completed: false,
      first_launch: true,
      water_interval: 45,
    });
  });

  it('stays when the reset cannot be saved', async () => {
    const { backend, onRestartSetup } = await show({}, 'About');
    backend.fail('plugin:store|save', 'disk full');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await userEvent.click(screen.getByRole('button', { name: 'Restart Setup' }));
    await act(() => settle());
    expect(onRestartSetup).not.toHaveBeenCalled();
    expect(errors).toHaveBeenCalledWith('Error restarting setup:', 'disk full');
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Setup could not be restarted (disk full).',
    );
    expect(screen.getByRole('button', { name: 'Restart Setup' })).toBeEnabled();
  });
});

it('reads a tab afresh each time it is shown', async () => {
  const { backend } = await show({ settings: { water_interval: 45 } });
  await userEvent.click(screen.getByRole('tab', { name: 'Schedule' }));
  await screen.findByRole('switch', { name: 'Toggle quiet hours' });
  await userEvent.click(screen.getByRole('tab', { name: 'Reminders' }));
  // Seven reads for Reminders (five, the snooze come-back switch and the
  // notifications card), eight for Schedule, seven again for Reminders.
  await screen.findByRole('group', { name: 'Water interval' });
  expect(screen.getByRole('tab', { name: 'Reminders' })).toHaveAttribute('aria-selected', 'true');
  expect(backend.commandNames().filter((cmd) => cmd === 'plugin:store|get').length).toBe(22);
});

it('follows the tabs pattern: one tab in the tab order, arrows and Home/End move and show', async () => {
  await show();
  const tab = (name: string) => screen.getByRole('tab', { name });
  expect(tab('Reminders')).toHaveAttribute('tabindex', '0');
  expect(tab('About')).toHaveAttribute('tabindex', '-1');
  tab('Reminders').focus();
  await userEvent.keyboard('{ArrowRight}');
  expect(tab('Schedule')).toHaveFocus();
  expect(tab('Schedule')).toHaveAttribute('aria-selected', 'true');
  await userEvent.keyboard('{ArrowRight}{ArrowRight}');
  expect(tab('Reminders')).toHaveFocus();
  await userEvent.keyboard('{ArrowLeft}');
  expect(tab('About')).toHaveFocus();
  await userEvent.keyboard('{Home}');
  expect(tab('Reminders')).toHaveAttribute('aria-selected', 'true');
  await userEvent.keyboard('{End}');
  expect(tab('About')).toHaveAttribute('aria-selected', 'true');
  await waitFor(() =>
    expect(screen.getByRole('tabpanel')).toHaveAttribute('aria-labelledby', 'settings-tab-about'),
  );
});
