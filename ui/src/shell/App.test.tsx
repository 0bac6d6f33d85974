import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import type { MockSetup } from '../bridge';
import { installMockBackend, settle } from '../testing/mock_backend';
import { installColorScheme } from '../testing/match_media';
import { ThemeProvider } from '../theme';
import { App } from './index';

// A settings page with only its "Restart Setup" action, as the real one offers.
vi.mock('../pages/settings', async () => {
  const { resetOnboarding } = await import('../settings_store');
  return {
    SettingsPage: ({ onRestartSetup }: { onRestartSetup: () => void }) => (
      <button onClick={() => void resetOnboarding().then(onRestartSetup)}>Restart Setup</button>
    ),
  };
});

function start(setup: MockSetup = {}) {
  const backend = installMockBackend(setup);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  render(
    <ThemeProvider>
      <App />
    </ThemeProvider>,
  );
  return backend;
}

const completed = { settings: { onboarding_completed: true } };

describe('App', () => {
  beforeEach(() => installColorScheme(false));
  afterEach(() => vi.unstubAllGlobals());

  it('shows the loading view, then the wizard on a first start, and leaves its window as it is', async () => {
    const backend = start();
    expect(screen.getByText('Loading...')).toBeInTheDocument();
    expect(await screen.findByRole('button', { name: 'Get Started' })).toBeInTheDocument();
    // The tray process opens the window for a first start; a page loaded
    // hidden (the tray menu was opened) must not pop up its window.
    await settle();
    expect(backend.windowVisible).toBe(false);
    expect(backend.windowFocused).toBe(false);
    // No reminder handling while the wizard is on screen.
    backend.emit('reminder:water');
    await settle();
    expect(backend.notifications).toHaveLength(0);
  });

  it('goes to the main view when setup is done and brings the engine up to date once', async () => {
    const backend = start({ settings: { ...completed.settings, water_interval: 45 } });
    expect(await screen.findByRole('navigation', { name: 'Main' })).toBeInTheDocument();
    // The page on screen loads its own script meanwhile; wait for the engine, not a number of ticks.
    await waitFor(() => expect(backend.engine.water_interval).toBe(45));
    await settle();
    expect(backend.windowVisible).toBe(false);
    expect(backend.commandNames().filter((cmd) => cmd === 'set_water_interval')).toHaveLength(1);
  });

  it('navigates through every sidebar item', async () => {
    start(completed);
    const nav = await screen.findByRole('navigation', { name: 'Main' });
    const labels = [
      'Dashboard',
      'Water Reminder',
      'Stand-Up Reminder',
      'Schedule',
      'Shortcuts',
      'Appearance',
      'Settings',
    ];
    for (const label of labels) {
      const item = within(nav).getByRole('button', { name: label });
      await userEvent.click(item);
      expect(item).toHaveAttribute('aria-current', 'page');
      expect(
        within(nav)
          .getAllByRole('button')
          .filter((b) => b.ariaCurrent === 'page'),
      ).toHaveLength(1);
    }
  });

  it('never leaves the content empty: the first page and a page under the pointer come at once', async () => {
    // Fresh modules, so no page script has loaded yet in this test.
    vi.resetModules();
    const fresh = {
      ...(await import('./index')),
      ...(await import('./lazy_views')),
      ...(await import('../theme')),
      ...(await import('../testing/mock_backend')),
    };
    fresh.installMockBackend(completed);
    vi.spyOn(console, 'log').mockImplementation(() => {});
    const content = () => document.querySelector('.content__page');
    render(
      <fresh.ThemeProvider>
        <fresh.App />
      </fresh.ThemeProvider>,
    );
    const nav = await screen.findByRole('navigation', { name: 'Main' });
    expect(content()?.querySelector('h1')).toHaveTextContent(/./);

    const water = within(nav).getByRole('button', { name: 'Water Reminder' });
    await userEvent.hover(water);
    // The pointer has started loading the page; once that is done, the click shows it at once.
    await act(() => fresh.preloadPage('water'));
    await userEvent.click(water);
    expect(content()?.childElementCount).toBeGreaterThan(0);
  });

  it('opens a page loaded afresh at the page the user last looked at', async () => {
    start(completed);
    const nav = await screen.findByRole('navigation', { name: 'Main' });
    await userEvent.click(within(nav).getByRole('button', { name: 'Schedule' }));
    await settle();
    cleanup();

    render(
      <ThemeProvider>
        <App />
      </ThemeProvider>,
    );
    const again = await screen.findByRole('navigation', { name: 'Main' });
    expect(within(again).getByRole('button', { name: 'Schedule' })).toHaveAttribute(
      'aria-current',
      'page',
    );
  });

  it('opens the dashboard when the remembered page is not one it knows', async () => {
    window.localStorage.setItem('quorvil-page', 'nowhere');
    start(completed);
    const nav = await screen.findByRole('navigation', { name: 'Main' });
    expect(within(nav).getByRole('button', { name: 'Dashboard' })).toHaveAttribute(
      'aria-current',
      'page',
    );
  });

  it('starts reminder handling once the wizard finishes, and only once', async () => {
    const backend = start();
    await userEvent.click(await screen.findByRole('button', { name: 'Get Started' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Skip for now' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Use Defaults' }));
    expect(await screen.findByRole('navigation', { name: 'Main' })).toBeInTheDocument();
    await settle();
    expect(backend.settingsFile).toMatchObject({ onboarding_completed: true, first_launch: false });
    backend.emit('reminder:water');
    await settle();
    expect(backend.notifications).toHaveLength(1);
    expect(backend.listenerCount('reminder:water')).toBe(1);
  });

  it('shows the notice when notifications are not permitted; Dismiss hides it', async () => {
    const backend = start({ ...completed, permission: 'denied' });
    const notice = await screen.findByRole('alert');
    expect(within(notice).getByText('Notifications are disabled')).toBeInTheDocument();
    await userEvent.click(within(notice).getByRole('button', { name: 'Open Settings' }));
    expect(backend.openedUrls).toEqual([
      'x-apple.systempreferences:com.apple.preference.notifications',
    ]);
    await userEvent.click(within(notice).getByRole('button', { name: 'Dismiss' }));
    await vi.waitFor(() => expect(screen.queryByRole('alert')).not.toBeInTheDocument(), {
      timeout: 5000,
    });
  });

  it('keeps a dismissed notice away from a page loaded later in the same run', async () => {
    const backend = start({ ...completed, permission: 'denied' });
    const notice = await screen.findByRole('alert');
    await userEvent.click(within(notice).getByRole('button', { name: 'Dismiss' }));
    await vi.waitFor(() => expect(backend.noticeDismissed).toBe(true));
    cleanup();

    // The window's page was released and is loaded afresh by the same back end.
    render(
      <ThemeProvider>
        <App />
      </ThemeProvider>,
    );
    await screen.findByRole('navigation', { name: 'Main' });
    await settle();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it('shows no notice when notifications are permitted', async () => {
    start(completed);
    await screen.findByRole('navigation', { name: 'Main' });
    await settle();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it('opens the FAQ on Ctrl or Command with Shift and "/", falling back to a new window', async () => {
    const backend = start(completed);
    await screen.findByRole('navigation', { name: 'Main' });
    const event = new KeyboardEvent('keydown', {
      key: '/',
      metaKey: true,
      shiftKey: true,
      cancelable: true,
    });
    window.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    await settle();
    expect(backend.openedUrls).toEqual(['https://quorvil.app/faq']);

    backend.fail('plugin:opener|open_url', 'no browser');
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    window.dispatchEvent(new KeyboardEvent('keydown', { key: '?', ctrlKey: true, shiftKey: true }));
    await settle();
    expect(error).toHaveBeenCalledWith('Error opening help:', 'no browser');
    expect(open).toHaveBeenCalledWith('https://quorvil.app/faq', '_blank');

    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'w', metaKey: true }));
    await settle();
    expect(backend.openedUrls).toHaveLength(1);
  });

  it('leaves the start-up update check to the back end and shows what it found', async () => {
    const backend = start({
      ...completed,
      update: { version: '2.2.0' },
      pendingUpdate: { version: '2.2.0', body: 'Faster' },
    });
    expect(await screen.findByText('Version 2.2.0')).toBeInTheDocument();
    expect(screen.getByText('Faster')).toBeInTheDocument();
    // Still offered to a page loaded later, until the user says Later.
    expect(backend.pendingUpdate).not.toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Later' }));
    await waitFor(() => expect(screen.queryByText('Version 2.2.0')).not.toBeInTheDocument());
    await waitFor(() => expect(backend.pendingUpdate).toBeNull());

    // An update the back end finds while the page is loaded reaches it at once.
    backend.announceUpdate({ version: '2.3.0' });
    expect(await screen.findByText('Version 2.3.0')).toBeInTheDocument();
    expect(backend.commandNames()).not.toContain('plugin:updater|check');
  });

  it('merges what the back end counted before the dashboard shows the statistics', async () => {
    const backend = start({
      ...completed,
      activityJournal: [{ seq: 1, kind: 'water', action: 'done', at: Date.now() - 60_000 }],
    });
    await screen.findByRole('navigation', { name: 'Main' });
    const calls = backend.commandNames();
    expect(calls.indexOf('take_activity_journal')).toBeGreaterThanOrEqual(0);
    expect(localStorage.getItem('water_streak')).toBe('1');
    await waitFor(() => expect(backend.activityJournal).toEqual([]));

    // While the page is loaded, a count taken on a back-end notification is merged as it comes.
    backend.recordActivity('water', 'snoozed');
    await waitFor(() => expect(localStorage.getItem('water_snooze_count')).toBe('1'));
  });

  it('stops reminders during a restarted setup and keeps a dismissed notice hidden', async () => {
    const backend = start({ ...completed, permission: 'denied' });
    const notice = await screen.findByRole('alert');
    await userEvent.click(within(notice).getByRole('button', { name: 'Dismiss' }));
    await userEvent.click(screen.getByRole('button', { name: 'Settings' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Restart Setup' }));
    await screen.findByRole('button', { name: 'Get Started' });
    await settle();
    backend.setPermission('granted');
    backend.emit('reminder:stand');
    backend.performAction('STAND_REMINDER', 'done');
    await settle();
    expect(backend.notifications).toHaveLength(0);
    expect(backend.commandNames()).not.toContain('reset_stand');

    backend.setPermission('denied');
    await userEvent.click(screen.getByRole('button', { name: 'Get Started' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Skip for now' }));
    await userEvent.click(await screen.findByRole('button', { name: 'Use Defaults' }));
    await screen.findByRole('navigation', { name: 'Main' });
    await settle();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
    backend.setPermission('granted');
    backend.emit('reminder:stand');
    backend.performAction('STAND_REMINDER', 'done');
    await settle();
    expect(backend.notifications).toHaveLength(1);
    expect(backend.commandNames().filter((cmd) => cmd === 'reset_stand')).toHaveLength(1);
    // The current page survives the round trip through setup.
    expect(screen.getByRole('button', { name: 'Settings' })).toHaveAttribute(
      'aria-current',
      'page',
    );
  });
});

describe('App keyboard', () => {
  beforeEach(() => installColorScheme(false));
  afterEach(() => vi.unstubAllGlobals());

  it('goes to pages with Ctrl and a digit or comma, focusing the new heading', async () => {
    start(completed);
    await screen.findByRole('navigation', { name: 'Main' });
    await userEvent.keyboard('{Control>}2{/Control}');
    const heading = await screen.findByRole('heading', { name: 'Water Reminder', level: 1 });
    await waitFor(() => expect(heading).toHaveFocus());
    await userEvent.keyboard('{Control>},{/Control}');
    expect(await screen.findByRole('button', { name: 'Restart Setup' })).toBeInTheDocument();
    // The tray's Quit key does nothing here.
    await userEvent.keyboard('{Control>}q{/Control}');
    expect(screen.getByRole('button', { name: 'Restart Setup' })).toBeInTheDocument();
  });

  it('turns water off and on with Ctrl+Shift+W, stored then sent, and says so', async () => {
    const backend = start(completed);
    await screen.findByRole('navigation', { name: 'Main' });
    await settle();
    await userEvent.keyboard('{Control>}{Shift>}W{/Shift}{/Control}');
    expect(await screen.findByText('Water reminders off.')).toBeInTheDocument();
    expect(backend.settingsFile.water_enabled).toBe(false);
    expect(backend.engine.water_enabled).toBe(false);
    await userEvent.keyboard('{Control>}{Shift>}P{/Shift}{/Control}');
    expect(await screen.findByText('Both reminders paused.')).toBeInTheDocument();
    expect(backend.engine.stand_enabled).toBe(false);
  });

  it('says so when the running reminders did not take a switch from the keyboard', async () => {
    const backend = start(completed);
    await screen.findByRole('navigation', { name: 'Main' });
    await settle();
    backend.fail('set_stand_enabled', 'engine busy');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await userEvent.keyboard('{Control>}{Shift>}S{/Shift}{/Control}');
    expect(
      await screen.findByText(
        'Your change to stand-up reminders was saved, but the running reminders did not take it (engine busy). It applies from the next start.',
      ),
    ).toBeInTheDocument();
    expect(backend.settingsFile.stand_enabled).toBe(false);
  });

  it('logs water with Ctrl+D as "Done" on a notification would', async () => {
    const backend = start(completed);
    await screen.findByRole('navigation', { name: 'Main' });
    await userEvent.keyboard('{Control>}d{/Control}');
    expect(await screen.findByText('Water intake logged.')).toBeInTheDocument();
    expect(backend.commandNames()).toContain('reset_water');
    expect(localStorage.getItem('water_streak')).toBe('1');
  });

  it('leaves the keys pressed in a text field to it, but not those on a slider', async () => {
    const backend = start(completed);
    await screen.findByRole('navigation', { name: 'Main' });
    await settle();
    // A shortcut would draw the page afresh, and what was typed would be gone.
    const field = document.createElement('textarea');
    const slider = document.createElement('input');
    slider.type = 'range';
    document.body.append(field, slider);
    try {
      await userEvent.click(field);
      await userEvent.keyboard('{Control>}d{/Control}{Control>}{Shift>}W{/Shift}{/Control}');
      await settle();
      expect(backend.commandNames()).not.toContain('reset_water');
      expect(backend.settingsFile.water_enabled).toBeUndefined();

      slider.focus();
      await userEvent.keyboard('{Control>}d{/Control}');
      expect(await screen.findByText('Water intake logged.')).toBeInTheDocument();
    } finally {
      field.remove();
      slider.remove();
    }
  });

  it('offers a found update again in a page loaded after one released unseen', async () => {
    start({ ...completed, pendingUpdate: { version: '2.2.0' } });
    expect(await screen.findByText('Version 2.2.0')).toBeInTheDocument();
    // The page is released with its window hidden; nobody dismissed the panel.
    cleanup();
    render(
      <ThemeProvider>
        <App />
      </ThemeProvider>,
    );
    expect(await screen.findByText('Version 2.2.0')).toBeInTheDocument();
  });

  it('closes the update panel, then the notice, with Escape', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      // The back end found the update at start-up; the page takes it when it loads.
      start({ ...completed, permission: 'denied', pendingUpdate: { version: '2.2.0' } });
      await vi.waitFor(() => screen.getByRole('navigation', { name: 'Main' }));
      await act(async () => {
        await settle();
      });
      await vi.waitFor(() => screen.getByRole('heading', { name: 'Update Available' }));
      await act(async () => {
        window.dispatchEvent(
          new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', cancelable: true }),
        );
        await settle();
      });
      // One press closes only the panel.
      expect(screen.getByText('Notifications are disabled')).toBeInTheDocument();
      await act(async () => {
        window.dispatchEvent(
          new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', cancelable: true }),
        );
        vi.advanceTimersByTime(1000);
        await settle();
      });
      await vi.waitFor(() =>
        expect(screen.queryByText('Notifications are disabled')).not.toBeInTheDocument(),
      );
      await vi.waitFor(() =>
        expect(screen.queryByRole('heading', { name: 'Update Available' })).not.toBeInTheDocument(),
      );
    } finally {
      vi.useRealTimers();
    }
  });

  it('leaves the notice alone when Escape is pressed in a field', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const field = document.createElement('textarea');
    document.body.append(field);
    try {
      const backend = start({ ...completed, permission: 'denied' });
      await vi.waitFor(() => screen.getByText('Notifications are disabled'));
      await act(async () => {
        field.dispatchEvent(
          new KeyboardEvent('keydown', {
            key: 'Escape',
            code: 'Escape',
            bubbles: true,
            cancelable: true,
          }),
        );
        vi.advanceTimersByTime(1000);
        await settle();
      });
      expect(screen.getByText('Notifications are disabled')).toBeInTheDocument();
      expect(backend.commandNames()).not.toContain('dismiss_notification_notice');
    } finally {
      field.remove();
      vi.useRealTimers();
    }
  });

  it('says so when no settings program could be opened for notifications', async () => {
    const backend = start({ ...completed, permission: 'denied' });
    backend.fail('plugin:opener|open_url', 'no settings program');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const notice = await screen.findByRole('alert');
    await userEvent.click(within(notice).getByRole('button', { name: 'Open Settings' }));
    expect(
      await within(notice).findByText(/No settings program could be opened/),
    ).toBeInTheDocument();
  });

  it('draws no drag strip over the decorated window', async () => {
    start(completed);
    await screen.findByRole('navigation', { name: 'Main' });
    expect(document.querySelector('[data-quorvil-drag-region]')).toBeNull();
  });
});
