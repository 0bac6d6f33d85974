import { act, render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { recordCompletion, recordSnooze } from '../../activity_stats';
import type { MockSetup } from '../../bridge';
import { installMockBackend, settle } from '../../testing/mock_backend';
import { controlVisibility } from '../../testing/visibility';
import { DASHBOARD_REFRESH_MS, DashboardPage } from './index';

// Tuesday, March 10, 2026, 3:00 PM local time.
const NOW = new Date(2026, 2, 10, 15, 0);

async function show(setup: MockSetup = {}) {
  const backend = installMockBackend(setup);
  render(<DashboardPage />);
  await act(() => settle());
  return backend;
}

const card = (name: string) => within(screen.getByRole('region', { name }));

describe('DashboardPage', () => {
  beforeEach(() => {
    // Real timeouts keep Testing Library's waiting working; the clock and the minute timer are fake.
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
    vi.setSystemTime(NOW);
    vi.spyOn(console, 'log').mockImplementation(() => {});
  });
  afterEach(() => vi.useRealTimers());

  it('shows the date, the projected times and the stored settings', async () => {
    const backend = await show({ settings: { water_interval: 90, stand_interval: 45 } });
    expect(screen.getByRole('heading', { name: 'Dashboard' })).toBeInTheDocument();
    expect(screen.getByText('Tuesday, March 10')).toBeInTheDocument();
    expect(card('Water Reminder').getByText('4:30 PM')).toBeInTheDocument();
    expect(card('Water Reminder').getByText('Every 90 minutes')).toBeInTheDocument();
    expect(card('Stand-Up Reminder').getByText('3:45 PM')).toBeInTheDocument();
    expect(card('Intervals').getByText('90m')).toBeInTheDocument();
    expect(card('Intervals').getByText('45m')).toBeInTheDocument();
    expect(card('Schedule Status').getByText('22:00 - 07:00')).toBeInTheDocument();
    expect(card('Next Up').getByText('Time for water!')).toBeInTheDocument();
    // Reads only: nothing is stored or sent.
    expect(backend.commandNames().filter((cmd) => cmd !== 'plugin:store|get')).toEqual([
      'plugin:store|load',
    ]);
  });

  it('reads "Paused" and "Enable to start reminders" with both reminders off; no quiet-hours row when off', async () => {
    await show({
      settings: { water_enabled: false, stand_enabled: false, quiet_hours_enabled: false },
    });
    expect(screen.getAllByText('Paused')).toHaveLength(2);
    expect(screen.getAllByText('Enable to start reminders')).toHaveLength(2);
    expect(card('Schedule Status').getByText('None')).toBeInTheDocument();
    expect(card('Schedule Status').queryByText('Quiet Hours')).not.toBeInTheDocument();
  });

  it.each([
    [true, true, 'Both'],
    [true, false, 'Water'],
    [false, true, 'Stand'],
    [false, false, 'None'],
  ])('"Active" with water %s and stand %s reads %s', async (water, stand, text) => {
    await show({ settings: { water_enabled: water, stand_enabled: stand } });
    expect(card('Schedule Status').getByText(text)).toBeInTheDocument();
  });

  it('shows the stored totals, and today’s progress and snoozes from the daily history', async () => {
    localStorage.setItem('water_streak', '12');
    localStorage.setItem('stand_streak', '4');
    localStorage.setItem('water_snooze_count', '9');
    recordCompletion('water');
    recordCompletion('water');
    recordSnooze('stand');
    await show();
    expect(card('Streaks').getByText('14')).toBeInTheDocument();
    expect(card('Streaks').getByText('4')).toBeInTheDocument();
    expect(card('Water Reminder').getByText('2')).toBeInTheDocument();
    expect(card('Stand-Up Reminder').getByText('0')).toBeInTheDocument();
    // Today's snoozes, not the running total of 10.
    const snoozed = card('Snoozed Today');
    expect(snoozed.getByText('0')).toBeInTheDocument();
    expect(snoozed.getByText('1')).toBeInTheDocument();
  });

  it('has no "Last Completed" card before a completion, then only the row that exists', async () => {
    await show();
    expect(screen.queryByRole('region', { name: 'Last Completed' })).not.toBeInTheDocument();
    vi.setSystemTime(new Date(2026, 2, 10, 15, 5));
    recordCompletion('stand');
    await act(async () => {
      vi.advanceTimersByTime(DASHBOARD_REFRESH_MS);
    });
    const last = card('Last Completed');
    expect(last.getByText('3:05 PM')).toBeInTheDocument();
    expect(last.queryByText('Water')).not.toBeInTheDocument();
    expect(card('Streaks').getByText('1')).toBeInTheDocument();
  });

  it('moves the date and the projected time on with the minute refresh, and stops when it goes', async () => {
    const backend = await show();
    // The minute timer moves the clock on by a minute, past midnight.
    vi.setSystemTime(new Date(2026, 2, 10, 23, 59, 30));
    await act(async () => {
      vi.advanceTimersByTime(DASHBOARD_REFRESH_MS);
    });
    expect(screen.getByText('Wednesday, March 11')).toBeInTheDocument();
    expect(card('Water Reminder').getByText('12:30 AM')).toBeInTheDocument();
    // Settings are not read again while the page stays.
    const loads = backend.calls.length;
    await act(async () => {
      vi.advanceTimersByTime(DASHBOARD_REFRESH_MS);
    });
    expect(backend.calls.length).toBe(loads);
    screen.getByText('Wednesday, March 11');
    expect(vi.getTimerCount()).toBe(1);
  });

  it('stops its minute refresh while the window is hidden and catches up at once when shown', async () => {
    const window = controlVisibility();
    try {
      await show();
      expect(vi.getTimerCount()).toBe(1);
      window.hide();
      expect(vi.getTimerCount()).toBe(0);

      // Hidden, nothing moves on however long it stays hidden.
      await act(async () => {
        vi.advanceTimersByTime(4 * DASHBOARD_REFRESH_MS);
      });
      vi.setSystemTime(new Date(2026, 2, 10, 15, 5));
      recordCompletion('water');
      expect(screen.queryByRole('region', { name: 'Last Completed' })).not.toBeInTheDocument();
      expect(card('Water Reminder').getByText('3:30 PM')).toBeInTheDocument();

      // Shown again, the page is current before the next minute comes round.
      await act(async () => window.show());
      expect(card('Last Completed').getByText('3:05 PM')).toBeInTheDocument();
      expect(card('Water Reminder').getByText('3:35 PM')).toBeInTheDocument();
      expect(vi.getTimerCount()).toBe(1);

      // The minute timer moves the faked clock on to 3:06.
      await act(async () => {
        vi.advanceTimersByTime(DASHBOARD_REFRESH_MS);
      });
      expect(card('Water Reminder').getByText('3:36 PM')).toBeInTheDocument();

      // A second "shown" without a hide in between starts no second timer.
      await act(async () => window.show());
      expect(vi.getTimerCount()).toBe(1);
    } finally {
      window.restore();
    }
  });

  it('loaded in a hidden window, starts its minute refresh only once the window is shown', async () => {
    const window = controlVisibility();
    try {
      window.startHidden();
      await show();
      expect(vi.getTimerCount()).toBe(0);
      await act(async () => window.show());
      expect(vi.getTimerCount()).toBe(1);
    } finally {
      window.restore();
    }
  });

  it('keeps the initial values when the store cannot be read', async () => {
    await show({ failures: { 'plugin:store|load': 'unreadable' } });
    expect(card('Intervals').getByText('30m')).toBeInTheDocument();
    expect(card('Intervals').getByText('60m')).toBeInTheDocument();
    expect(card('Schedule Status').getByText('Both')).toBeInTheDocument();
  });
});

it('stops its minute timer when it goes away', async () => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  try {
    installMockBackend();
    const { unmount } = render(<DashboardPage />);
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  } finally {
    vi.useRealTimers();
  }
});
