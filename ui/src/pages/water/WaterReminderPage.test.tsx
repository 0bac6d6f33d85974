import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, onTestFinished, vi } from 'vitest';
import { recordDailyActivity } from '../../activity_stats';
import type { MockBackend, MockSetup } from '../../bridge';
import { installMockBackend, settle } from '../../testing/mock_backend';
import { WaterReminderPage } from './index';

async function show(setup: MockSetup = {}) {
  const backend = installMockBackend(setup);
  render(<WaterReminderPage />);
  await screen.findByRole('heading', { name: 'Water Reminder' });
  return backend;
}

const changes = (backend: MockBackend) =>
  backend.calls
    .filter(
      (call) =>
        call.cmd === 'plugin:store|set' ||
        (!call.cmd.startsWith('plugin:') && call.cmd !== 'get_reminder_schedule'),
    )
    .map((call) =>
      call.cmd === 'plugin:store|set'
        ? ['store', call.args.key, call.args.value]
        : [call.cmd, call.args],
    );

/** Only the date is fake, from `moment` on, for the rest of the test. */
function fixClock(moment: Date) {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(moment);
  onTestFinished(() => {
    vi.useRealTimers();
  });
}

const option = (name: string) => screen.getByRole('button', { name });
const pressed = () =>
  screen
    .getAllByRole('button')
    .filter((button) => button.getAttribute('aria-pressed') === 'true')
    .map((button) => button.textContent);

describe('WaterReminderPage', () => {
  it('shows its loading view until both settings are read', async () => {
    installMockBackend({ settings: { water_interval: 45 } });
    render(<WaterReminderPage />);
    expect(screen.getByText('Loading...')).toBeInTheDocument();
    expect(screen.getByText('💧')).toBeInTheDocument();
    expect(await screen.findByRole('switch', { name: 'Water Reminders' })).toBeChecked();
    expect(pressed()).toEqual(['45 min']);
    expect(screen.getByText('Stay hydrated throughout your day')).toBeInTheDocument();
  });

  it('switching off shows the paused line, dims the choices, stores and then sends', async () => {
    const backend = await show();
    await userEvent.click(screen.getByRole('switch', { name: 'Water Reminders' }));
    expect(screen.getByRole('switch', { name: 'Water Reminders' })).not.toBeChecked();
    expect(screen.getByText('Reminders are currently paused')).toBeInTheDocument();
    expect(option('30 min')).toBeDisabled();
    expect(screen.getByRole('slider', { name: /custom interval/i })).toBeDisabled();
    await act(() => settle());
    expect(changes(backend)).toEqual([
      ['store', 'water_enabled', false],
      ['set_water_enabled', { enabled: false }],
    ]);
    expect(backend.settingsFile).toEqual({ water_enabled: false });
  });

  it('follows the tray: a switch changed there shows here without storing or sending anything', async () => {
    const backend = await show();
    const toggle = () => screen.getByRole('switch', { name: 'Water Reminders' });
    await act(() => settle());
    expect(toggle()).toBeChecked();
    await act(async () => {
      backend.switchFromTray('water', false);
      await settle();
    });
    expect(toggle()).not.toBeChecked();
    expect(screen.getByText('Reminders are currently paused')).toBeInTheDocument();
    // Another kind's switch changes nothing here.
    await act(async () => {
      backend.switchFromTray('stand', false);
      await settle();
    });
    expect(toggle()).not.toBeChecked();
    expect(changes(backend)).toEqual([]);
    // The next click turns it on again, from what is shown.
    await userEvent.click(toggle());
    await act(() => settle());
    expect(changes(backend)).toEqual([
      ['store', 'water_enabled', true],
      ['set_water_enabled', { enabled: true }],
    ]);
  });

  it('a choice is shown at once, stored, then sent; the selected one is sent again', async () => {
    const backend = await show();
    await userEvent.click(option('1 hour'));
    expect(pressed()).toEqual(['1 hour']);
    await userEvent.click(option('1 hour'));
    await act(() => settle());
    expect(changes(backend)).toEqual([
      ['store', 'water_interval', 60],
      ['set_water_interval', { minutes: 60 }],
      ['store', 'water_interval', 60],
      ['set_water_interval', { minutes: 60 }],
    ]);
  });

  it('highlights nothing for a stored interval outside its choices; a choice replaces it', async () => {
    const backend = await show({ settings: { water_interval: 120 } });
    expect(pressed()).toEqual([]);
    expect(screen.getByText('120 min')).toBeInTheDocument();
    await userEvent.click(option('45 min'));
    await act(() => settle());
    expect(backend.settingsFile).toEqual({ water_interval: 45 });
    expect(screen.getByText('45 min', { selector: 'output' })).toBeInTheDocument();
  });

  it('names a stored interval below the slider’s range as it is, the one the reminders use', async () => {
    await show({ settings: { water_interval: 3 } });
    expect(screen.getByRole('slider', { name: /custom interval/i })).toHaveValue('5');
    expect(screen.getByText('3 min', { selector: 'output' })).toBeInTheDocument();
  });

  it('the custom interval shows its value while moving and stores and sends it on release', async () => {
    const backend = await show();
    const range = screen.getByRole('slider', { name: /custom interval/i });
    expect(range).toHaveValue('30');
    fireEvent.change(range, { target: { value: '85' } });
    expect(screen.getByText('85 min')).toBeInTheDocument();
    expect(changes(backend)).toEqual([]);
    fireEvent.pointerUp(range);
    await act(() => settle());
    expect(changes(backend)).toEqual([
      ['store', 'water_interval', 85],
      ['set_water_interval', { minutes: 85 }],
    ]);
    expect(pressed()).toEqual([]);
    // A preset moves the range too.
    await userEvent.click(option('15 min'));
    expect(range).toHaveValue('15');
  });

  it('puts the saved value back, says so and sends nothing when storing fails', async () => {
    const backend = await show();
    backend.fail('plugin:store|save', 'disk full');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await userEvent.click(option('15 min'));
    await act(() => settle());
    expect(pressed()).toEqual(['30 min']);
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Your change to the reminder interval was not saved (disk full)',
    );
    expect(backend.commandNames()).not.toContain('set_water_interval');
    expect(errors).toHaveBeenCalledWith('Error updating water interval:', 'disk full');
    // The range goes back too once a dragged value cannot be stored.
    const range = screen.getByRole('slider', { name: /custom interval/i });
    fireEvent.change(range, { target: { value: '85' } });
    fireEvent.pointerUp(range);
    await act(() => settle());
    expect(range).toHaveValue('30');
    expect(screen.getByText('30 min', { selector: 'output' })).toBeInTheDocument();
  });

  it('keeps the stored value when the engine refuses the command', async () => {
    const backend = await show();
    backend.fail('set_water_enabled', 'engine unavailable');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await userEvent.click(screen.getByRole('switch', { name: 'Water Reminders' }));
    await act(() => settle());
    expect(backend.settingsFile).toEqual({ water_enabled: false });
    expect(screen.getByRole('switch', { name: 'Water Reminders' })).not.toBeChecked();
  });

  it('shows the defaults and a notice when its settings cannot be read', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await show({ failures: { 'plugin:store|load': 'unreadable' } });
    expect(screen.getByRole('alert')).toHaveTextContent('could not be read');
    expect(screen.getByRole('alert')).not.toHaveTextContent('still saved');
    expect(screen.getByRole('switch', { name: 'Water Reminders' })).toBeChecked();
    expect(pressed()).toEqual(['30 min']);
  });

  it('shows today, this week and the streak from the daily history', async () => {
    // A Wednesday: its Tuesday is in the same week wherever the week starts.
    fixClock(new Date(2026, 2, 11, 15, 0));
    const today = new Date();
    const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1, 12);
    recordDailyActivity('water', 'done', yesterday);
    recordDailyActivity('water', 'done', yesterday);
    recordDailyActivity('water', 'done', today);
    await show();
    const tile = (caption: string) => screen.getByText(caption).previousElementSibling;
    expect(tile('Today')).toHaveTextContent('1');
    expect(tile('This Week')).toHaveTextContent('3');
    expect(tile('Streak')).toHaveTextContent('2 days');
  });

  it('draws its stats again when a reminder is answered meanwhile and when the day changes', async () => {
    fixClock(new Date(2026, 2, 10, 23, 50));
    const backend = await show();
    const tile = (caption: string) => screen.getByText(caption).previousElementSibling;
    expect(tile('Today')).toHaveTextContent('0');

    // Done from a notification: counted, then the engine's schedule changes.
    recordDailyActivity('water', 'done', new Date());
    await act(async () => {
      await backend.invoke('reset_water');
      await settle();
    });
    expect(tile('Today')).toHaveTextContent('1');
    expect(tile('Streak')).toHaveTextContent('1 day');

    vi.setSystemTime(new Date(2026, 2, 11, 0, 5));
    await act(async () => {
      await backend.invoke('snooze_water');
      await settle();
    });
    expect(tile('Today')).toHaveTextContent('0');
    expect(tile('This Week')).toHaveTextContent('1');
  });

  it('shows "--" for a streak of none', async () => {
    await show();
    expect(screen.getByText('Streak').previousElementSibling).toHaveTextContent('--');
  });

  it('says when the engine will next remind, and follows its changes', async () => {
    // An afternoon, outside the default quiet hours; only the clock is fake.
    fixClock(new Date(2026, 2, 10, 15, 0));
    const backend = await show();
    expect(
      await screen.findByText(/^Next water \d{1,2}:\d{2} [AP]M · in 30 min$/),
    ).toBeInTheDocument();
    await act(async () => {
      await backend.invoke('snooze_water');
      await settle();
    });
    expect(screen.getByText(/^Snoozed until \d{1,2}:\d{2} [AP]M$/)).toBeInTheDocument();
    await userEvent.click(screen.getByRole('switch', { name: 'Water Reminders' }));
    expect(await screen.findByText('Paused')).toBeInTheDocument();
  });
});
