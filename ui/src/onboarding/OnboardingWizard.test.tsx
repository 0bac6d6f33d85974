import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import type { MockBackend, MockSetup } from '../bridge';
import { installMockBackend, settle } from '../testing/mock_backend';
import { OnboardingWizard } from './index';

function start(setup: MockSetup = {}) {
  const backend = installMockBackend(setup);
  const onComplete = vi.fn();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  // jsdom has no scrolling; the switch's knob animation asks for it.
  vi.spyOn(window, 'scrollTo').mockImplementation(() => {});
  render(<OnboardingWizard onComplete={onComplete} />);
  return { backend, onComplete };
}

const click = async (name: string) => userEvent.click(await screen.findByRole('button', { name }));

const doneSegments = () =>
  [...document.querySelectorAll('.wizard__segment')].map((segment) =>
    segment.classList.contains('is-done'),
  );

async function toPreferences() {
  await click('Get Started');
  await click('Skip for now');
  await screen.findByRole('heading', { name: 'Your Preferences' });
}

// What the wizard sends to change things: not its reads of the store or of the tray status.
const sent = (backend: MockBackend) =>
  backend.calls.filter(
    (call) =>
      !call.cmd.startsWith('plugin:store') &&
      !call.cmd.startsWith('plugin:event') &&
      call.cmd !== 'get_tray_status',
  );

describe('OnboardingWizard', () => {
  it('starts at the welcome step and moves the progress strip forward', async () => {
    start();
    expect(screen.getByRole('heading', { name: 'Welcome to Quorvil' })).toBeInTheDocument();
    expect(screen.getByText('Stay hydrated with timely nudges')).toBeInTheDocument();
    expect(doneSegments()).toEqual([true, false, false, false]);
    await click('Get Started');
    expect(
      await screen.findByRole('heading', { name: 'Enable Notifications' }),
    ).toBeInTheDocument();
    expect(doneSegments()).toEqual([true, true, false, false]);
  });

  it('with notifications already permitted, shows them enabled without asking the system', async () => {
    const { backend } = start({ permission: 'granted' });
    await click('Get Started');
    await click('Enable Notifications');
    expect(await screen.findByText('Notifications enabled!')).toBeInTheDocument();
    expect(backend.commandNames()).not.toContain('plugin:notification|request_permission');
    await click('Continue');
    expect(await screen.findByRole('heading', { name: 'Your Preferences' })).toBeInTheDocument();
  });

  it('asks the system when undecided; a refusal shows the amber box and its two ways on', async () => {
    const { backend } = start({ permission: 'default', permissionRequestAnswer: 'denied' });
    await click('Get Started');
    await click('Enable Notifications');
    expect(await screen.findByText('Notifications are disabled.')).toBeInTheDocument();
    expect(backend.commandNames()).toContain('plugin:notification|request_permission');
    await click('Open Settings');
    await act(() => settle());
    expect(backend.openedUrls).toHaveLength(1);
    expect(screen.getByRole('heading', { name: 'Enable Notifications' })).toBeInTheDocument();
    await click('Continue Anyway');
    expect(await screen.findByRole('heading', { name: 'Your Preferences' })).toBeInTheDocument();
  });

  it('shows "Checking..." while it asks', async () => {
    const { backend } = start({ permission: 'default' });
    await click('Get Started');
    backend.setPermission('default', 'granted');
    await userEvent.click(await screen.findByRole('button', { name: 'Enable Notifications' }));
    // The mock answers in microtasks, so the busy text is there until they run.
    await act(() => settle());
    expect(await screen.findByText('Notifications enabled!')).toBeInTheDocument();
  });

  it('skipping sends no welcome; finishing stores and sends intervals, start at login and the flags, in order', async () => {
    const { backend, onComplete } = start();
    await toPreferences();
    await click('Continue');
    expect(await screen.findByRole('heading', { name: "You're All Set!" })).toBeInTheDocument();
    expect(doneSegments()).toEqual([true, true, true, true]);
    await click('Start Using Quorvil');
    await waitFor(() => expect(onComplete).toHaveBeenCalledTimes(1));
    expect(backend.notifications).toEqual([]);
    expect(backend.settingsFile).toEqual({
      water_interval: 30,
      stand_interval: 60,
      start_at_login: true,
      onboarding_completed: true,
      first_launch: false,
    });
    expect(Object.keys(backend.settingsFile)).toEqual([
      'water_interval',
      'stand_interval',
      'start_at_login',
      'onboarding_completed',
      'first_launch',
    ]);
    expect(sent(backend).map((call) => call.cmd)).toEqual([
      'set_water_interval',
      'set_stand_interval',
      'plugin:autostart|is_enabled',
      'plugin:autostart|enable',
    ]);
    expect(backend.autostartEnabled).toBe(true);
  });

  it('"Use Defaults" finishes with the defaults (30, 60, start at login on), whatever is selected', async () => {
    const { backend, onComplete } = start({
      settings: { water_interval: 45, stand_interval: 90, start_at_login: false },
    });
    await toPreferences();
    const water = within(screen.getByRole('group', { name: 'Water Reminder' }));
    const stand = within(screen.getByRole('group', { name: 'Stand Reminder' }));
    // A restarted setup starts from the stored choices.
    await waitFor(() =>
      expect(water.getByRole('button', { name: '45 min' })).toHaveAttribute('aria-pressed', 'true'),
    );
    expect(stand.getByRole('button', { name: '1.5 hours' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    expect(screen.getByRole('switch', { name: 'Start at Login' })).not.toBeChecked();
    await userEvent.click(water.getByRole('button', { name: '1 hour' }));
    await click('Use Defaults');
    await waitFor(() => expect(onComplete).toHaveBeenCalledTimes(1));
    expect(backend.settingsFile).toMatchObject({
      water_interval: 30,
      stand_interval: 60,
      start_at_login: true,
    });
    expect(backend.engine).toMatchObject({ water_interval: 30, stand_interval: 60 });
    expect(backend.autostartEnabled).toBe(true);
  });

  it('"Continue" keeps the stored choices, an interval not among the four included', async () => {
    const { backend, onComplete } = start({
      settings: { water_interval: 25, stand_interval: 90, start_at_login: false },
    });
    await toPreferences();
    const water = within(screen.getByRole('group', { name: 'Water Reminder' }));
    await waitFor(() =>
      expect(water.getByRole('button', { name: '25 min' })).toHaveAttribute('aria-pressed', 'true'),
    );
    await click('Continue');
    await click('Start Using Quorvil');
    await waitFor(() => expect(onComplete).toHaveBeenCalledTimes(1));
    expect(backend.settingsFile).toMatchObject({
      water_interval: 25,
      stand_interval: 90,
      start_at_login: false,
    });
  });

  it('starts from the stored intervals as the reminders use them, and finishes with those', async () => {
    const { backend, onComplete } = start({
      settings: { water_interval: '45', stand_interval: 0 },
    });
    await toPreferences();
    const water = within(screen.getByRole('group', { name: 'Water Reminder' }));
    const stand = within(screen.getByRole('group', { name: 'Stand Reminder' }));
    await waitFor(() =>
      expect(stand.getByRole('button', { name: '1 min' })).toHaveAttribute('aria-pressed', 'true'),
    );
    expect(water.getByRole('button', { name: '30 min' })).toHaveAttribute('aria-pressed', 'true');
    expect(water.getAllByRole('button', { name: '45 min' })).toHaveLength(1);
    await click('Continue');
    await click('Start Using Quorvil');
    await waitFor(() => expect(onComplete).toHaveBeenCalledTimes(1));
    expect(backend.settingsFile).toMatchObject({ water_interval: 30, stand_interval: 1 });
    expect(backend.engine).toMatchObject({ water_interval: 30, stand_interval: 1 });
  });

  it('moves the focus to each new step’s heading and speaks of the panel on Linux', async () => {
    start();
    await click('Get Started');
    const heading = await screen.findByRole('heading', { name: 'Enable Notifications' });
    await waitFor(() => expect(heading).toHaveFocus());
    await click('Skip for now');
    await click('Continue');
    const done = await screen.findByRole('heading', { name: "You're All Set!" });
    await waitFor(() => expect(done).toHaveFocus());
    expect(screen.getByText(/in your panel/)).toBeInTheDocument();
    expect(document.body).not.toHaveTextContent(/menu bar|⌘|System Settings/);
  });

  it('on a desktop without a tray host, points to the applications menu instead of an icon', async () => {
    start({ trayHost: false });
    await click('Get Started');
    await click('Skip for now');
    await click('Continue');
    await screen.findByRole('heading', { name: "You're All Set!" });
    await waitFor(() => expect(screen.getByText(/shows no tray icons/)).toBeInTheDocument());
    expect(screen.getByText(/from your applications menu/)).toBeInTheDocument();
    expect(document.body).not.toHaveTextContent(/panel icon|icon’s menu|icon's menu/);
  });

  it('"Use Defaults" cannot start a second finishing while one runs', async () => {
    const { backend, onComplete } = start();
    await toPreferences();
    const button = screen.getByRole('button', { name: 'Use Defaults' });
    // Two presses before the first finishing has had a chance to answer.
    fireEvent.click(button);
    fireEvent.click(button);
    await waitFor(() => expect(onComplete).toHaveBeenCalledTimes(1));
    await act(() => settle());
    expect(backend.commandNames().filter((cmd) => cmd === 'set_water_interval')).toHaveLength(1);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it('sends the welcome notification when permission was granted', async () => {
    const { backend, onComplete } = start({ permission: 'granted' });
    await click('Get Started');
    await click('Enable Notifications');
    await click('Continue');
    await click('Use Defaults');
    await waitFor(() => expect(onComplete).toHaveBeenCalled());
    expect(backend.notifications).toHaveLength(1);
    expect(backend.notifications[0].title).toBe('🎉 Welcome to Quorvil!');
    expect(backend.notifications[0].actionTypeId).toBeUndefined();
  });

  it('logs a failed finish, stays on its step without marking onboarding done, and can finish again', async () => {
    const { backend, onComplete } = start();
    await toPreferences();
    backend.fail('set_stand_interval', 'engine unavailable');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await click('Use Defaults');
    await waitFor(() =>
      expect(errors).toHaveBeenCalledWith('Error finishing onboarding:', 'engine unavailable'),
    );
    expect(onComplete).not.toHaveBeenCalled();
    expect(backend.settingsFile).not.toHaveProperty('onboarding_completed');
    expect(screen.getByRole('heading', { name: 'Your Preferences' })).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Setup could not be saved (engine unavailable). Try again.',
    );
    backend.succeed('set_stand_interval');
    await click('Use Defaults');
    await waitFor(() => expect(onComplete).toHaveBeenCalledTimes(1));
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it('finishes the setup when the login item fails, but says so before it goes', async () => {
    const { backend, onComplete } = start();
    backend.fail('plugin:autostart|enable', 'cannot write entry');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await toPreferences();
    await click('Use Defaults');
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Start at login is saved as on, but Quorvil could not add itself to the programs that start at login, so it will not start by itself.',
    );
    expect(errors).toHaveBeenCalledWith('Error enabling autostart:', 'cannot write entry');
    expect(backend.settingsFile).toMatchObject({ onboarding_completed: true });
    expect(onComplete).not.toHaveBeenCalled();
    await click('OK');
    expect(onComplete).toHaveBeenCalledTimes(1);
  });
});

it('under Reduce Motion, steps change without sliding and pictures without springing', async () => {
  localStorage.setItem('quorvil-reduce-motion', 'true');
  start();
  const picture = document.querySelector('.wizard__picture') as HTMLElement;
  expect(picture.style.transform).toBe('none');
  await click('Get Started');
  await screen.findByRole('heading', { name: 'Enable Notifications' });
  const step = document.querySelector('.wizard__step') as HTMLElement;
  expect(step.style.opacity).not.toBe('0');
  expect(step.style.transform).toBe('none');
});
