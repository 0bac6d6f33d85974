import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { mergeActivityJournal, recordCompletion, recordSnooze } from '../../activity_stats';
import { setBridge } from '../../bridge';
import type { MockSetup } from '../../bridge';
import { listenForReminderEvents } from '../../reminders';
import { installMockBackend, settle } from '../../testing/mock_backend';
import { controlVisibility } from '../../testing/visibility';
import { READ_AHEAD_FRESH_MS, READ_AHEAD_WAIT_MS, takeReadAhead } from './dashboard_data';
import { DASHBOARD_REFRESH_MS, DashboardPage, readAhead } from './index';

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

  it('shows the date, the engine’s next times and the stored settings', async () => {
    const backend = await show({ settings: { water_interval: 90, stand_interval: 45 } });
    expect(screen.getByRole('heading', { name: 'Dashboard' })).toBeInTheDocument();
    expect(screen.getByText('Tuesday, March 10')).toBeInTheDocument();
    // The engine (not the clock plus the interval) says when: 30 and 60 minutes from its start.
    expect(card('Water Reminder').getByText('3:30 PM')).toBeInTheDocument();
    expect(card('Water Reminder').getByText('in 30 min')).toBeInTheDocument();
    expect(card('Water Reminder').getByText('Every 90 minutes')).toBeInTheDocument();
    expect(card('Stand-Up Reminder').getByText('4:00 PM')).toBeInTheDocument();
    expect(card('Intervals').getByText('90m')).toBeInTheDocument();
    expect(card('Intervals').getByText('45m')).toBeInTheDocument();
    expect(card('Schedule Status').getByText('22:00 - 07:00')).toBeInTheDocument();
    expect(card('Next Up').getByText('Next water 3:30 PM · in 30 min')).toBeInTheDocument();
    // Reads only: nothing is stored or sent.
    expect(
      backend
        .commandNames()
        .filter((cmd) => !['plugin:store|get', 'plugin:event|listen'].includes(cmd))
        .sort(),
    ).toEqual([
      'get_pause_state',
      'get_recent_reminders',
      'get_reminder_schedule',
      'plugin:store|load',
    ]);
  });

  it('reads "Paused" with both reminders off in the engine, and Next Up says so', async () => {
    const backend = installMockBackend({
      settings: { water_enabled: false, stand_enabled: false, quiet_hours_enabled: false },
    });
    backend.engine.water_enabled = false;
    backend.engine.stand_enabled = false;
    render(<DashboardPage />);
    await act(() => settle());
    expect(screen.getAllByText('Paused')).toHaveLength(2);
    expect(screen.getAllByText('Enable to start reminders')).toHaveLength(2);
    expect(card('Next Up').getByText('Both reminders are paused')).toBeInTheDocument();
    expect(card('Next Up').queryByText(/water/i)).not.toBeInTheDocument();
    expect(card('Schedule Status').getByText('None')).toBeInTheDocument();
    expect(card('Schedule Status').queryByText('Quiet Hours')).not.toBeInTheDocument();
  });

  it.each([
    // The snoozed water comes back at 3:05, before the stand at 4:00.
    [
      'snoozed',
      'snooze_water',
      'Snoozed until 3:05 PM',
      'Water: Snoozed until 3:05 PM · Stand: Next stand 4:00 PM · in 1 h',
    ],
    ['paused in the engine alone', 'set_water_enabled', 'Paused', 'Next stand 4:00 PM · in 1 h'],
  ])('follows the engine when water is %s', async (_, cmd, text, next) => {
    const backend = await show();
    await act(async () => {
      await backend.invoke(cmd, cmd === 'set_water_enabled' ? { enabled: false } : {});
      await settle();
    });
    expect(card('Water Reminder').getByText(text)).toBeInTheDocument();
    expect(card('Next Up').getByText(next)).toBeInTheDocument();
  });

  it('says which desk condition a reminder that fell due is waiting for', async () => {
    const backend = await show();
    const entry = (held: string | null, seconds: number, local: string) => ({
      next_due_in_seconds: seconds,
      next_due_local: local,
      reason: 'scheduled',
      until_local: null,
      until_in_seconds: null,
      held,
    });
    await act(async () => {
      backend.emit('reminder:schedule', {
        water: entry(null, 600, '15:10'),
        stand: entry('do_not_disturb', 3600, '16:00'),
      });
      await settle();
    });
    expect(card('Stand-Up Reminder').getByText('Waiting')).toBeInTheDocument();
    expect(card('Stand-Up Reminder').getByText('until Do Not Disturb ends')).toBeInTheDocument();
    expect(
      card('Next Up').getByText('Stand waiting until Do Not Disturb ends'),
    ).toBeInTheDocument();
    expect(card('Water Reminder').getByText('3:10 PM')).toBeInTheDocument();
  });

  it('says "Quiet until" during quiet hours', async () => {
    vi.setSystemTime(new Date(2026, 2, 10, 23, 0));
    await show();
    expect(card('Water Reminder').getByText('Quiet until 7:00 AM')).toBeInTheDocument();
    expect(
      card('Next Up').getByText('Water: Quiet until 7:00 AM · Stand: Quiet until 7:00 AM'),
    ).toBeInTheDocument();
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

  it('shows a reminder switched from the tray at once, in every card that names it', async () => {
    const backend = await show();
    expect(card('Schedule Status').getByText('Both')).toBeInTheDocument();
    await act(async () => {
      backend.switchFromTray('water', false);
      await settle();
    });
    expect(card('Schedule Status').getByText('Stand')).toBeInTheDocument();
    expect(card('Water Reminder').getByText('Paused')).toBeInTheDocument();
    await act(async () => {
      backend.switchFromTray('water', true);
      backend.switchFromTray('stand', false);
      await settle();
    });
    expect(card('Schedule Status').getByText('Water')).toBeInTheDocument();
    expect(card('Stand-Up Reminder').getByText('Paused')).toBeInTheDocument();
    // It only reads what the back end stored.
    expect(backend.commandNames()).not.toContain('plugin:store|save');
  });

  it('shows the stored totals, and today’s progress and snoozes from the daily history', async () => {
    localStorage.setItem('water_streak', '12');
    localStorage.setItem('stand_streak', '4');
    localStorage.setItem('water_snooze_count', '9');
    recordCompletion('water');
    recordCompletion('water');
    recordSnooze('stand');
    await show();
    // Streaks are consecutive days; the running totals are named as all-time counts.
    expect(card('Streaks').getByText('1 day')).toBeInTheDocument();
    expect(card('Streaks').getByText('0 days')).toBeInTheDocument();
    expect(card('Done All Time').getByText('14')).toBeInTheDocument();
    expect(card('Done All Time').getByText('4')).toBeInTheDocument();
    expect(card('Water Reminder').getByText('2')).toBeInTheDocument();
    expect(card('Water Reminder').getByText('reminders done')).toBeInTheDocument();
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
    expect(last.getByText('Today, 3:05 PM')).toBeInTheDocument();
    expect(last.queryByText('Water')).not.toBeInTheDocument();
    expect(card('Streaks').getByText('1 day')).toBeInTheDocument();
    expect(card('Stand-Up Reminder').getByText('reminder done')).toBeInTheDocument();
  });

  it('draws a completion and a merged journal at once, not at the next minute', async () => {
    const backend = await show();
    vi.setSystemTime(new Date(2026, 2, 10, 15, 1));
    act(() => recordCompletion('stand'));
    expect(card('Last Completed').getByText('Today, 3:01 PM')).toBeInTheDocument();
    expect(card('Stand-Up Reminder').getByText('1')).toBeInTheDocument();

    // Done on the back end's notification while the page was away, merged now.
    backend.activityJournal.push({
      seq: 1,
      kind: 'water',
      action: 'done',
      at: new Date(2026, 2, 10, 15, 0).getTime(),
    });
    await act(() => mergeActivityJournal());
    expect(card('Water Reminder').getByText('1')).toBeInTheDocument();
    expect(card('Last Completed').getByText('Today, 3:00 PM')).toBeInTheDocument();
  });

  it.each([
    [new Date(2026, 2, 9, 9, 10), 'Yesterday, 9:10 AM'],
    [new Date(2026, 2, 6, 18, 0), 'Fri, Mar 6, 6:00 PM'],
    [new Date(2025, 11, 31, 8, 0), 'Wed, Dec 31, 2025, 8:00 AM'],
  ])('names the day of a last completion at %s', async (moment, text) => {
    localStorage.setItem('last_water_completed', moment.toISOString());
    await show();
    expect(card('Last Completed').getByText(text)).toBeInTheDocument();
  });

  it('draws the last seven days from the history, described for screen readers', async () => {
    vi.setSystemTime(new Date(2026, 2, 8, 10, 0));
    recordCompletion('water');
    recordCompletion('stand');
    vi.setSystemTime(NOW);
    recordCompletion('water');
    await show();
    const chart = card('Last 7 Days').getByRole('img', {
      name: /Reminders done in the last 7 days/,
    });
    expect(chart).toHaveAccessibleName(expect.stringContaining('Sun 2026-03-08: water 1, stand 1'));
    expect(chart).toHaveAccessibleName(expect.stringContaining('Tue 2026-03-10: water 1, stand 0'));
    expect(chart).toHaveAccessibleName(expect.stringContaining('Wed 2026-03-04: water 0, stand 0'));
  });

  it('moves the date and the countdown on with the minute refresh, and stops when it goes', async () => {
    const backend = await show();
    expect(card('Water Reminder').getByText('in 30 min')).toBeInTheDocument();
    vi.setSystemTime(new Date(2026, 2, 10, 15, 12));
    await act(async () => {
      vi.advanceTimersByTime(DASHBOARD_REFRESH_MS);
    });
    expect(card('Water Reminder').getByText('in 17 min')).toBeInTheDocument();
    // The minute timer moves the clock on, past midnight.
    vi.setSystemTime(new Date(2026, 2, 10, 23, 59, 30));
    await act(async () => {
      vi.advanceTimersByTime(DASHBOARD_REFRESH_MS);
    });
    expect(screen.getByText('Wednesday, March 11')).toBeInTheDocument();
    // Settings are not read again while the page stays.
    const loads = backend.calls.length;
    await act(async () => {
      vi.advanceTimersByTime(DASHBOARD_REFRESH_MS);
    });
    expect(backend.calls.length).toBe(loads);
    screen.getByText('Wednesday, March 11');
  });

  it('stops the countdown tick while the window is hidden', async () => {
    await show();
    const hidden = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
    vi.setSystemTime(new Date(2026, 2, 10, 15, 12));
    await act(async () => {
      vi.advanceTimersByTime(DASHBOARD_REFRESH_MS);
    });
    // The statistics refresh redraws the page, but the countdown's clock stands still.
    expect(card('Water Reminder').getByText('in 30 min')).toBeInTheDocument();
    hidden.mockReturnValue('visible');
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
    expect(card('Water Reminder').getByText('in 17 min')).toBeInTheDocument();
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
      expect(card('Water Reminder').getByText('in 30 min')).toBeInTheDocument();

      // Shown again, the page is current before the next minute comes round.
      await act(async () => window.show());
      expect(card('Last Completed').getByText('Today, 3:05 PM')).toBeInTheDocument();
      expect(card('Water Reminder').getByText('in 25 min')).toBeInTheDocument();
      expect(vi.getTimerCount()).toBe(1);

      // The minute timer moves the faked clock on to 3:06.
      await act(async () => {
        vi.advanceTimersByTime(DASHBOARD_REFRESH_MS);
      });
      expect(card('Water Reminder').getByText('in 24 min')).toBeInTheDocument();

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
    // One minute tick drives the countdown and the statistics refresh.
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  } finally {
    vi.useRealTimers();
  }
});

describe('DashboardPage: pausing and the recent reminders', () => {
  const MINUTE = 60000;
  const T = NOW.getTime();
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
    vi.setSystemTime(NOW);
    vi.spyOn(console, 'log').mockImplementation(() => {});
  });
  afterEach(() => vi.useRealTimers());

  const status = () => card('Schedule Status');
  const button = (name: string) => status().getByRole('button', { name });

  it('"Pause for 30 minutes" pauses both, shows until when everywhere, and "Resume" ends it', async () => {
    const backend = await show();
    expect(status().queryByRole('status')).not.toBeInTheDocument();
    await userEvent.click(button('Pause for 30 minutes'));
    await act(() => settle());
    expect(backend.calls.find((call) => call.cmd === 'pause_reminders')?.args).toEqual({
      minutes: 30,
    });
    expect(status().getByRole('status')).toHaveTextContent('Paused until 3:30 PM');
    expect(card('Water Reminder').getByText('Paused until 3:30 PM')).toBeInTheDocument();
    expect(card('Stand-Up Reminder').getByText('Paused until 3:30 PM')).toBeInTheDocument();
    expect(card('Next Up').getByText('Paused until 3:30 PM')).toBeInTheDocument();
    expect(status().queryByRole('button', { name: /^Pause/ })).not.toBeInTheDocument();

    await userEvent.click(button('Resume'));
    await act(() => settle());
    expect(backend.commandNames()).toContain('resume_reminders');
    expect(status().queryByRole('status')).not.toBeInTheDocument();
    expect(card('Water Reminder').getByText('3:30 PM')).toBeInTheDocument();
    expect(
      status()
        .getAllByRole('button')
        .map((each) => each.textContent),
    ).toEqual(['Pause for 30 minutes', 'Pause for 1 hour', 'Pause until tomorrow']);
  });

  it.each([
    ['Pause for 1 hour', 'Paused until 4:00 PM'],
    // Until the end of the coming quiet hours (22:00–07:00).
    ['Pause until tomorrow', 'Paused until 7:00 AM tomorrow'],
  ])('"%s" reads "%s"', async (name, text) => {
    await show();
    await userEvent.click(button(name));
    await act(() => settle());
    expect(status().getByRole('status')).toHaveTextContent(text);
  });

  it.each([
    ['ahead', T + 45 * MINUTE, 'Paused until 3:45 PM'],
    [
      'two days ahead',
      new Date(2026, 2, 12, 9, 0).getTime(),
      'Paused until 9:00 AM on Thu, Mar 12',
    ],
    ['run out', T - MINUTE, null],
  ])('a pause stored before the page loaded and %s', async (_, until, text) => {
    await show({ settings: { paused_until: until } });
    if (text) expect(status().getByRole('status')).toHaveTextContent(text);
    else expect(status().queryByRole('status')).not.toBeInTheDocument();
  });

  it('a pause that runs out while the page is shown goes at the next minute', async () => {
    await show({ settings: { paused_until: T + MINUTE } });
    expect(status().getByRole('status')).toHaveTextContent('Paused until 3:01 PM');
    vi.setSystemTime(T + 2 * MINUTE);
    await act(async () => {
      vi.advanceTimersByTime(DASHBOARD_REFRESH_MS);
    });
    expect(status().queryByRole('status')).not.toBeInTheDocument();
  });

  it('a pause from the tray shows at once', async () => {
    const backend = await show();
    await act(async () => {
      backend.pauseUntil(T + 90 * MINUTE);
      await settle();
    });
    expect(status().getByRole('status')).toHaveTextContent('Paused until 4:30 PM');
  });

  it('a pause or resume from the tray that moves no due point shows at once', async () => {
    // The engine sends no new schedule then: only the stored pause changes.
    const backend = await show();
    const fromTray = (until: number | null) =>
      act(async () => {
        backend.engine.paused_until = until;
        backend.emit('settings:changed', { key: 'paused_until', value: until });
        await settle();
      });
    await fromTray(T + 30 * MINUTE);
    expect(status().getByRole('status')).toHaveTextContent('Paused until 3:30 PM');
    await fromTray(null);
    expect(status().queryByRole('status')).not.toBeInTheDocument();
    expect(button('Pause for 30 minutes')).toBeEnabled();
  });

  it('says so when a pause cannot be started, and the buttons stay', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const backend = await show({ failures: { pause_reminders: 'engine busy' } });
    await userEvent.click(button('Pause for 1 hour'));
    await act(() => settle());
    expect(status().getByRole('alert')).toHaveTextContent(
      'Reminders could not be paused (engine busy).',
    );
    expect(errors).toHaveBeenCalledWith('Error pausing reminders:', 'engine busy');
    expect(button('Pause for 1 hour')).toBeEnabled();
    expect(backend.engine.paused_until).toBeNull();
  });

  const recentRows = () =>
    card('Recent Reminders')
      .queryAllByRole('listitem')
      .map((row) => [...row.children].map((cell) => cell.textContent));

  it('says so while no reminder has come yet', async () => {
    await show();
    expect(
      card('Recent Reminders').getByText(
        'No reminders yet. Each reminder shows here when it comes, or with the reason it was skipped.',
      ),
    ).toBeInTheDocument();
  });

  it('lists the back end’s recent reminders newest first, with the reason in words', async () => {
    const at = (hour: number, minute: number, day = 10) =>
      new Date(2026, 2, day, hour, minute).getTime();
    await show({
      recentReminders: [
        { kind: 'water', at_ms: at(14, 30), delivered: true, reason: null },
        { kind: 'stand', at_ms: at(14, 0), delivered: false, reason: 'away' },
        { kind: 'water', at_ms: at(14, 45), delivered: false, reason: 'do_not_disturb' },
        { kind: 'stand', at_ms: at(22, 15, 9), delivered: false, reason: 'quiet_hours' },
      ],
    });
    expect(recentRows()).toEqual([
      ['Today, 2:45 PM', '💧 Water', 'Do Not Disturb'],
      ['Today, 2:30 PM', '💧 Water', 'Delivered'],
      ['Today, 2:00 PM', '🧍 Stand', 'Away'],
      ['Yesterday, 10:15 PM', '🧍 Stand', 'Quiet hours'],
    ]);
  });

  it('adds a reminder skipped or delivered while the page is shown at once', async () => {
    const backend = await show();
    // The page's reminder handling, as the main view runs it.
    const stops = await listenForReminderEvents();
    try {
      await act(async () => {
        backend.skipReminder('stand', 'full_screen');
        await settle();
      });
      expect(recentRows()).toEqual([['Today, 3:00 PM', '🧍 Stand', 'Full screen']]);
      vi.setSystemTime(T + MINUTE);
      await act(async () => {
        backend.fireReminder('water');
        await settle(40);
      });
      expect(recentRows()[0]).toEqual(['Today, 3:01 PM', '💧 Water', 'Delivered']);
      // Heard through the page's own reminder handling, not a second subscription.
      expect(backend.listenerCount('reminder:water')).toBe(1);
    } finally {
      stops.forEach((stop) => stop());
    }
  });

  it('shows the latest 8 and the rest on request', async () => {
    const recentReminders = Array.from({ length: 12 }, (_, i) => ({
      kind: 'water' as const,
      at_ms: T - (i + 1) * MINUTE,
      delivered: false,
      reason: 'snoozed' as const,
    }));
    await show({ recentReminders });
    expect(recentRows()).toHaveLength(8);
    await userEvent.click(card('Recent Reminders').getByRole('button', { name: 'Show all 12' }));
    expect(recentRows()).toHaveLength(12);
    expect(recentRows().at(-1)).toEqual(['Today, 2:48 PM', '💧 Water', 'Snoozed']);
    await userEvent.click(card('Recent Reminders').getByRole('button', { name: 'Show fewer' }));
    expect(recentRows()).toHaveLength(8);
  });

  it('says when the list cannot be read', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await show({ failures: { get_recent_reminders: 'gone' } });
    expect(
      card('Recent Reminders').getByText('The list of recent reminders could not be read.'),
    ).toBeInTheDocument();
  });
});

describe('DashboardPage: read ahead of a cold showing', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  const SETUP: MockSetup = {
    settings: { water_interval: 90 },
    recentReminders: [
      { kind: 'stand', at_ms: NOW.getTime() - 60000, delivered: false, reason: 'away' },
    ],
  };

  it('draws its figures in its first render when they were read ahead', async () => {
    installMockBackend(SETUP);
    await act(() => readAhead());
    render(<DashboardPage />);
    // Nothing the page asked for itself has been answered yet.
    expect(card('Intervals').getByText('90m')).toBeInTheDocument();
    expect(card('Next Up').getByText('Next water 3:30 PM · in 30 min')).toBeInTheDocument();
    expect(card('Recent Reminders').getByText('Away')).toBeInTheDocument();
  });

  it.each([
    ['is stale', () => vi.setSystemTime(NOW.getTime() + READ_AHEAD_FRESH_MS + 1)],
    ['came from another back end', () => installMockBackend(SETUP)],
  ])('reads afresh when the read ahead %s', async (_, change) => {
    installMockBackend(SETUP);
    await act(() => readAhead());
    change();
    render(<DashboardPage />);
    expect(card('Intervals').getByText('30m')).toBeInTheDocument();
    await act(() => settle());
    expect(card('Intervals').getByText('90m')).toBeInTheDocument();
  });

  it('waits for a silent back end no longer than its limit, and keeps nothing', async () => {
    vi.useRealTimers();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const silent = () => new Promise<never>(() => {});
    setBridge({
      invoke: silent,
      listen: silent,
      unlisten: silent,
      channel: () => {
        throw new Error('no channels here');
      },
    });
    let answered = false;
    void readAhead().then(() => {
      answered = true;
    });
    await vi.advanceTimersByTimeAsync(READ_AHEAD_WAIT_MS - 1);
    expect(answered).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(answered).toBe(true);
    expect(takeReadAhead()).toBeNull();
  });
});
