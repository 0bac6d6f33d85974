// Drives the built page (ui/dist) in Debian's Chromium against the mock back
// end: navigation, both themes, the notification notice and a reminder round
// trip. Screenshots go to ui/test-results/screenshots for a person to look at.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { expectIdle, expectShortEntrance, installIdleProbe } from './idle_check.mjs';
import { NAV_PAGES } from './nav_pages.mjs';
import { serveDirectory } from './static_server.mjs';

const AXE = join(
  dirname(fileURLToPath(import.meta.url)),
  '..',
  '..',
  'node_modules',
  'axe-core',
  'axe.min.js',
);

const uiRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const shots = join(uiRoot, 'test-results', 'screenshots');
const CHROMIUM = process.env.QUORVIL_CHROMIUM ?? '/usr/bin/chromium';
const ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];
const NAV = NAV_PAGES;

const scenarios = [];
const scenario = (name, run) => scenarios.push({ name, run });

async function openPage(
  browser,
  url,
  {
    setup = {},
    storage = {},
    colorScheme = 'light',
    reducedMotion = 'reduce',
    probe = false,
    startHidden = false,
  } = {},
) {
  const context = await browser.newContext({
    viewport: { width: 1000, height: 700 },
    colorScheme,
    reducedMotion,
  });
  if (startHidden) await context.addInitScript(() => (window.__QUORVIL_START_HIDDEN__ = true));
  if (probe) await installIdleProbe(context);
  await context.addInitScript(
    ([mockSetup, items]) => {
      window.__QUORVIL_MOCK_SETUP__ = mockSetup;
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
      }
    },
    [setup, storage],
  );
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  await page.goto(url);
  return { page, context, problems };
}

const mainNav = (page) => page.getByRole('navigation', { name: 'Main' });
const completed = { settings: { onboarding_completed: true } };

async function visitEverySection(page, theme) {
  for (const [label, heading] of NAV) {
    const item = mainNav(page).getByRole('button', { name: label, exact: true });
    await item.click();
    assert.equal(await item.getAttribute('aria-current'), 'page', `${label} is current`);
    await page.getByRole('heading', { level: 1, name: heading, exact: true }).waitFor();
    const slug = label.toLowerCase().replace(/[^a-z]+/g, '-');
    await page.screenshot({ path: join(shots, `${theme}-${slug}.png`) });
  }
}

scenario(
  'a first start shows setup and leaves the window to the tray',
  async ({ browser, url }) => {
    const { page, context, problems } = await openPage(browser, url);
    await page.getByRole('button', { name: 'Get Started' }).waitFor();
    // The tray process opens the window for a first start, never the page.
    assert.equal(await page.evaluate(() => window.__QUORVIL_MOCK__.windowVisible), false);
    await page.screenshot({ path: join(shots, 'light-onboarding.png') });
    await page.getByRole('button', { name: 'Get Started' }).click();
    await page.getByRole('button', { name: 'Skip for now' }).click();
    await page.getByRole('button', { name: 'Use Defaults' }).click();
    await mainNav(page).waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  },
);

scenario('light theme: every sidebar item', async ({ browser, url }) => {
  const { page, context, problems } = await openPage(browser, url, { setup: completed });
  await mainNav(page).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.className), 'light');
  const background = await page.evaluate(() => getComputedStyle(document.body).backgroundImage);
  assert.match(background, /linear-gradient\(145deg, rgb\(241, 245, 249\)/);
  await visitEverySection(page, 'light');
  assert.deepEqual(problems, []);
  await context.close();
});

scenario('dark theme: stored choice, every sidebar item', async ({ browser, url }) => {
  const { page, context, problems } = await openPage(browser, url, {
    setup: completed,
    storage: { 'quorvil-theme': 'dark' },
  });
  await mainNav(page).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.className), 'dark');
  await visitEverySection(page, 'dark');
  assert.deepEqual(problems, []);
  await context.close();
});

scenario('the stored theme is on the page before its script has run', async ({ browser, url }) => {
  for (const [stored, colorScheme, theme, colour] of [
    [null, 'dark', 'light', 'rgb(241, 245, 249)'],
    ['dark', 'light', 'dark', 'rgb(26, 29, 41)'],
    ['system', 'dark', 'dark', 'rgb(26, 29, 41)'],
  ]) {
    const context = await browser.newContext({ colorScheme });
    // The page's script never arrives: what shows is the document and its styles alone.
    await context.route(/\.js$/, () => {});
    if (stored) {
      await context.addInitScript((value) => localStorage.setItem('quorvil-theme', value), stored);
    }
    const page = await context.newPage();
    await page.goto(url, { waitUntil: 'commit' });
    await page.waitForFunction(
      (expected) =>
        document.body && getComputedStyle(document.body).backgroundImage.includes(expected),
      colour,
      { timeout: 10000 },
    );
    assert.equal(await page.evaluate(() => document.documentElement.className), theme, stored);
    assert.equal(await page.evaluate(() => document.getElementById('root').childElementCount), 0);
    await context.close();
  }
});

scenario('system theme follows the colour scheme live', async ({ browser, url }) => {
  const { page, context } = await openPage(browser, url, {
    setup: completed,
    storage: { 'quorvil-theme': 'system' },
    colorScheme: 'dark',
  });
  await mainNav(page).waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.className), 'dark');
  await page.emulateMedia({ colorScheme: 'light' });
  await page.waitForFunction(() => document.documentElement.classList.contains('light'));
  await context.close();
});

scenario('the appearance page changes theme and accent', async ({ browser, url }) => {
  const { page, context } = await openPage(browser, url, { setup: completed });
  await mainNav(page).getByRole('button', { name: 'Appearance' }).click();
  await page.getByRole('button', { name: 'Dark', exact: true }).click();
  await page.getByText('Currently using dark mode.').waitFor();
  await page.getByRole('button', { name: 'Purple' }).click();
  await page.getByRole('switch', { name: 'Compact Mode' }).click();
  const stored = await page.evaluate(() => [
    localStorage.getItem('quorvil-theme'),
    localStorage.getItem('quorvil-accent'),
    localStorage.getItem('quorvil-compact'),
  ]);
  assert.deepEqual(stored, ['dark', 'purple', 'true']);
  await page.screenshot({ path: join(shots, 'dark-appearance-purple-compact.png') });
  await page.reload();
  await mainNav(page).waitFor();
  assert.match(await page.evaluate(() => document.documentElement.className), /dark/);
  await context.close();
});

scenario('the notification notice, its settings link and Dismiss', async ({ browser, url }) => {
  const { page, context, problems } = await openPage(browser, url, {
    setup: { ...completed, permission: 'denied' },
  });
  const notice = page.getByRole('alert');
  await notice.getByText('Notifications are disabled').waitFor();
  await page.screenshot({ path: join(shots, 'light-notification-notice.png') });
  await notice.getByRole('button', { name: 'Open Settings' }).click();
  await page.waitForFunction(() => window.__QUORVIL_MOCK__.openedUrls.length === 1);
  await notice.getByRole('button', { name: 'Dismiss' }).click();
  await notice.waitFor({ state: 'detached' });
  assert.deepEqual(problems, []);
  await context.close();
});

scenario(
  'a reminder becomes a notification; its action is handled once',
  async ({ browser, url }) => {
    const { page, context } = await openPage(browser, url, { setup: completed });
    await mainNav(page).waitFor();
    await page.waitForFunction(() => window.__QUORVIL_MOCK__.listenerCount('reminder:water') === 1);
    await page.evaluate(() => window.__QUORVIL_MOCK__.emit('reminder:water', 'water'));
    await page.waitForFunction(() => window.__QUORVIL_MOCK__.notifications.length === 1);
    await page.evaluate(() => window.__QUORVIL_MOCK__.performAction('WATER_REMINDER', 'done'));
    await page.waitForFunction(() => localStorage.getItem('water_streak') === '1');
    const resets = await page.evaluate(
      () => window.__QUORVIL_MOCK__.calls.filter((call) => call.cmd === 'reset_water').length,
    );
    assert.equal(resets, 1);
    await context.close();
  },
);

scenario(
  'the dashboard pauses and lists recent reminders; the schedule sets work hours and smart pause',
  async ({ browser, url }) => {
    const { page, context, problems } = await openPage(browser, url, {
      // Quiet hours off, so a reminder fired now meets only the gates the scenario sets.
      setup: {
        settings: { onboarding_completed: true, quiet_hours_enabled: false },
        deskSources: { away: true, dnd: true, fullscreen: false },
      },
    });
    await mainNav(page).waitFor();
    await page.waitForFunction(() => document.documentElement.dataset.engineSynced === 'true');
    const fire = (kind) =>
      page.evaluate((which) => window.__QUORVIL_MOCK__.fireReminder(which), kind);
    const status = page.getByRole('region', { name: 'Schedule Status' });
    const recent = page.getByRole('region', { name: 'Recent Reminders' });
    await recent.getByText('No reminders yet.', { exact: false }).waitFor();

    await status.getByRole('button', { name: 'Pause for 30 minutes' }).click();
    await status
      .getByRole('status')
      // Half an hour before midnight the pause ends "tomorrow".
      .getByText(/^Paused until \d{1,2}:\d{2}\s[AP]M( tomorrow)?$/)
      .waitFor();
    assert.equal(
      await page.evaluate(() => typeof window.__QUORVIL_MOCK__.settingsFile.paused_until),
      'number',
    );
    assert.equal(await fire('water'), 'paused');
    await recent.getByRole('listitem').filter({ hasText: 'Paused' }).waitFor();
    await status.getByRole('button', { name: 'Resume' }).click();
    await status.getByRole('button', { name: 'Pause until tomorrow' }).waitFor();
    assert.equal(await fire('stand'), null);
    await recent.getByRole('listitem').first().filter({ hasText: 'Delivered' }).waitFor();
    await page.waitForFunction(() => window.__QUORVIL_MOCK__.notifications.length === 1);
    await page.evaluate(() => window.__QUORVIL_MOCK__.skipReminder('water', 'do_not_disturb'));
    await recent.getByRole('listitem').first().filter({ hasText: 'Do Not Disturb' }).waitFor();
    assert.equal(await recent.getByRole('listitem').count(), 3);
    await page.screenshot({
      path: join(shots, 'light-dashboard-pause-recent.png'),
      fullPage: true,
    });

    await mainNav(page).getByRole('button', { name: 'Schedule', exact: true }).click();
    await page.getByRole('heading', { level: 1, name: 'Schedule' }).waitFor();
    await page
      .getByText(
        'On this desktop: idle and lock, Do Not Disturb; full-screen detection is not available.',
      )
      .waitFor();
    await page.getByRole('switch', { name: 'Work Hours' }).click();
    await page.getByRole('button', { name: 'Sat' }).click();
    await page.getByLabel('Start', { exact: true }).fill('08:30');
    await page.getByText('Reminders come only from 08:30 to 18:00 on Mon–Sat.').waitFor();
    await page.getByRole('switch', { name: "Pause when I'm away or presenting" }).click();
    await page.waitForFunction(() => window.__QUORVIL_MOCK__.engine.smart_pause_enabled === true);
    const engine = await page.evaluate(() => window.__QUORVIL_MOCK__.engine);
    assert.deepEqual(
      [engine.work_hours_enabled, engine.work_hours_start, engine.work_days],
      [true, '08:30', ['mon', 'tue', 'wed', 'thu', 'fri', 'sat']],
    );
    const file = await page.evaluate(() => window.__QUORVIL_MOCK__.settingsFile);
    assert.deepEqual(
      [file.work_hours_enabled, file.work_hours_start, file.work_days, file.smart_pause_enabled],
      [true, '08:30', ['mon', 'tue', 'wed', 'thu', 'fri', 'sat'], true],
    );
    await page.screenshot({ path: join(shots, 'light-schedule-live.png'), fullPage: true });

    // The settings page's Schedule tab shows the same card with the same values.
    await mainNav(page).getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByRole('tab', { name: 'Schedule' }).click();
    const toggle = page.getByRole('switch', { name: 'Toggle work hours' });
    await toggle.waitFor();
    assert.equal(await toggle.getAttribute('aria-checked'), 'true');
    assert.equal(
      await page.getByRole('button', { name: 'Sat' }).getAttribute('aria-pressed'),
      'true',
    );
    await page.getByRole('tab', { name: 'Reminders' }).click();
    await page.getByRole('switch', { name: 'Remind me again when a snooze ends' }).click();
    await page.waitForFunction(
      () => window.__QUORVIL_MOCK__.engine.snooze_comeback_enabled === true,
    );
    assert.deepEqual(problems, []);
    await context.close();
  },
);

// Left alone, the interface must cost nothing: these run with motion allowed.
const moving = { reducedMotion: 'no-preference', probe: true };

/**
 * Asserts that what entered has arrived: fully opaque and in place. The
 * animation engine's features load in a script of their own after the first
 * paint; an element left in its starting state would stay invisible.
 */
async function expectArrived(page, selector) {
  const states = await page.evaluate(
    (selector) =>
      [...document.querySelectorAll(selector)].map((element) => {
        const style = getComputedStyle(element);
        return { opacity: style.opacity, transform: style.transform };
      }),
    selector,
  );
  assert.ok(states.length > 0, `${selector} is on the page`);
  for (const state of states)
    assert.deepEqual(state, { opacity: '1', transform: 'none' }, `${selector} has arrived`);
}

scenario('left alone, every step of the setup goes quiet', async ({ browser, url }) => {
  const { page, context, problems } = await openPage(browser, url, {
    ...moving,
    setup: { permission: 'default', permissionRequestAnswer: 'granted' },
  });
  const step = async (button, heading) => {
    await page.getByRole('button', { name: button }).click();
    await page.getByRole('heading', { name: heading }).waitFor();
    await expectShortEntrance(page, heading);
    await expectIdle(page, heading);
  };
  await page.getByRole('heading', { name: 'Welcome to Quorvil' }).waitFor();
  await expectIdle(page, 'Welcome to Quorvil');
  await step('Get Started', 'Enable Notifications');
  await page.getByRole('button', { name: 'Enable Notifications' }).click();
  await page.getByText('Notifications enabled!').waitFor();
  await expectIdle(page, 'notifications granted');
  await step('Continue', 'Your Preferences');
  await page.getByRole('switch', { name: 'Start at Login' }).click();
  await expectIdle(page, 'start at login switched');
  await step('Continue', "You're All Set!");
  await page.getByRole('button', { name: 'Start Using Quorvil' }).click();
  await mainNav(page).waitFor();
  assert.deepEqual(problems, []);
  await context.close();
});

scenario('left alone, every page and settings tab goes quiet', async ({ browser, url }) => {
  const { page, context, problems } = await openPage(browser, url, { ...moving, setup: completed });
  for (const [label, heading] of NAV) {
    await mainNav(page).getByRole('button', { name: label, exact: true }).click();
    await page.getByRole('heading', { level: 1, name: heading, exact: true }).waitFor();
    await expectShortEntrance(page, heading);
    await expectIdle(page, heading);
    await expectArrived(page, '.content__page');
  }
  for (const tab of ['Schedule', 'About']) {
    await page.getByRole('tab', { name: tab }).click();
    await page.getByRole('tabpanel', { name: tab }).waitFor();
    await expectIdle(page, `Settings, ${tab}`);
  }
  await page.getByRole('button', { name: /Great!/ }).click();
  await page.getByRole('button', { name: 'Send Feedback' }).click();
  await page.getByText('Thank you for your feedback!').waitFor();
  await expectIdle(page, 'feedback sent');
  assert.deepEqual(problems, []);
  await context.close();
});

scenario('left alone, the notice and the update panel go quiet', async ({ browser, url }) => {
  const { page, context, problems } = await openPage(browser, url, {
    ...moving,
    setup: { ...completed, permission: 'denied', pendingUpdate: { version: '2.1.11' } },
  });
  await page.getByRole('alert').getByText('Notifications are disabled').waitFor();
  // The back end's start-up check found an update; the page takes it as it loads.
  await page.getByRole('region', { name: 'Update Available' }).waitFor();
  await expectIdle(page, 'notice and update panel');
  await expectArrived(page, '.notification-banner');
  await expectArrived(page, '.update-panel');
  assert.deepEqual(problems, []);
  await context.close();
});

for (const [why, options] of [
  ['the system asks for reduced motion', { reducedMotion: 'reduce' }],
  [
    'Reduce Motion is on',
    { reducedMotion: 'no-preference', storage: { 'quorvil-reduce-motion': 'true' } },
  ],
]) {
  scenario(`nothing moves when a page is shown while ${why}`, async ({ browser, url }) => {
    const { page, context } = await openPage(browser, url, options);
    const stillness = async (what) => {
      const running = await page.evaluate(
        () => document.getAnimations().filter((a) => a.playState === 'running').length,
      );
      assert.equal(running, 0, `${what}: animations while motion is reduced`);
    };
    await page.getByRole('heading', { name: 'Welcome to Quorvil' }).waitFor();
    await stillness('Welcome to Quorvil');
    await page.getByRole('button', { name: 'Get Started' }).click();
    await page.getByRole('heading', { name: 'Enable Notifications' }).waitFor();
    await stillness('Enable Notifications');
    await page.getByRole('button', { name: 'Skip for now' }).click();
    await page.getByRole('button', { name: 'Use Defaults' }).click();
    await mainNav(page).waitFor();
    for (const [label, heading] of NAV) {
      await mainNav(page).getByRole('button', { name: label, exact: true }).click();
      await page.getByRole('heading', { level: 1, name: heading, exact: true }).waitFor();
      await stillness(heading);
    }
    await context.close();
  });
}

scenario(
  'a page loaded in a hidden window is in place, and quiet, when shown',
  async ({ browser, url }) => {
    const { page, context } = await openPage(browser, url, {
      ...moving,
      startHidden: true,
      setup: completed,
    });
    await page.getByRole('heading', { level: 1, name: 'Dashboard' }).waitFor();
    const state = () =>
      page.evaluate(() => ({
        entering: document
          .getAnimations()
          .filter((a) => !(a instanceof CSSAnimation) && a.playState === 'running').length,
        timers: window.__QUORVIL_IDLE__.intervals(),
      }));
    assert.deepEqual(await state(), { entering: 0, timers: [] });
    await page.evaluate(() => window.__QUORVIL_IDLE__.setHidden(false));
    assert.deepEqual(await state(), { entering: 0, timers: [60000] });
    await context.close();
  },
);

/** Runs axe-core on the page as it is; fails on any serious or critical violation. */
async function audit(page, where) {
  // Let fades finish: a half-faded element is not what the user reads.
  await page.waitForFunction(() =>
    document.getAnimations().every((animation) => animation.playState !== 'running'),
  );
  await page.waitForTimeout(300);
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE });
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, {
      runOnly: {
        type: 'tag',
        values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'],
      },
    });
    return result.violations
      .filter((violation) => ['serious', 'critical'].includes(violation.impact))
      .map(
        (violation) =>
          `${violation.id} (${violation.impact}): ${violation.nodes
            .slice(0, 3)
            .map((node) => `${node.target.join(' ')} ${node.failureSummary ?? ''}`)
            .join(' | ')}`,
      );
  });
  assert.deepEqual(violations, [], `accessibility audit of ${where}`);
}

const WIZARD_STEPS = [
  ['Welcome to Quorvil', 'Get Started'],
  ['Enable Notifications', 'Skip for now'],
  ['Your Preferences', 'Continue'],
  ["You're All Set!", null],
];

for (const theme of ['light', 'dark']) {
  scenario(
    `${theme}: no serious accessibility problem on any wizard step or page`,
    async ({ browser, url }) => {
      const { page, context } = await openPage(browser, url, {
        storage: { 'quorvil-theme': theme },
      });
      for (const [heading, next] of WIZARD_STEPS) {
        await page.getByRole('heading', { name: heading }).waitFor();
        await audit(page, `${theme} wizard step "${heading}"`);
        if (next) await page.getByRole('button', { name: next, exact: true }).click();
      }
      await page.getByRole('button', { name: 'Start Using Quorvil' }).click();
      await mainNav(page).waitFor();
      for (const [label, heading] of NAV) {
        await mainNav(page).getByRole('button', { name: label, exact: true }).click();
        await page.getByRole('heading', { level: 1, name: heading, exact: true }).waitFor();
        await page.waitForTimeout(50);
        await audit(page, `${theme} page "${label}"`);
      }
      for (const tab of ['Schedule', 'About']) {
        await page.getByRole('tab', { name: tab }).click();
        await page.getByRole('tabpanel').waitFor();
        await page.waitForTimeout(50);
        await audit(page, `${theme} settings tab "${tab}"`);
      }
      await context.close();
    },
  );
}

// A delivered and a skipped reminder, so the audit reads the list's rows.
const SOME_RECENT = [
  { kind: 'water', at_ms: Date.now() - 60000, delivered: true, reason: null },
  { kind: 'stand', at_ms: Date.now() - 120000, delivered: false, reason: 'outside_work_hours' },
];

scenario('every accent colour passes the audit in both themes', async ({ browser, url }) => {
  for (const theme of ['light', 'dark']) {
    for (const accent of ['teal', 'blue', 'purple', 'pink', 'orange']) {
      const { page, context } = await openPage(browser, url, {
        setup: { ...completed, permission: 'denied', recentReminders: SOME_RECENT },
        storage: { 'quorvil-theme': theme, 'quorvil-accent': accent },
      });
      await mainNav(page).waitFor();
      await page.getByText('Notifications are disabled').waitFor();
      await audit(page, `${theme} ${accent} dashboard`);
      await mainNav(page).getByRole('button', { name: 'Settings', exact: true }).click();
      await page.getByRole('group', { name: 'Water interval' }).waitFor();
      await audit(page, `${theme} ${accent} settings`);
      await page.getByRole('tab', { name: 'Reminders' }).focus();
      await page.keyboard.press('ArrowRight');
      const ring = await page.evaluate(() => getComputedStyle(document.activeElement).outlineColor);
      assert.notEqual(ring, 'rgba(0, 0, 0, 0)', `${theme} ${accent}: the focused tab has a ring`);
      if (accent === 'orange')
        await page.screenshot({ path: join(shots, `${theme}-orange-settings.png`) });
      await context.close();
    }
  }
});

scenario('keyboard only: through the wizard', async ({ browser, url }) => {
  const { page, context, problems } = await openPage(browser, url);
  await page.getByRole('heading', { name: 'Welcome to Quorvil' }).waitFor();
  const focused = () =>
    page.evaluate(() => {
      const element = document.activeElement;
      if (!element) return '';
      const labelledBy = element.getAttribute('aria-labelledby');
      const label = labelledBy && document.getElementById(labelledBy)?.textContent;
      return (element.getAttribute('aria-label') ?? label ?? element.textContent ?? '').trim();
    });
  // Tab to a named control, at most a few presses away, and check it has focus.
  async function tabTo(name) {
    for (let i = 0; i < 12; i += 1) {
      await page.keyboard.press('Tab');
      if ((await focused()) === name) return;
    }
    assert.fail(`"${name}" never took the focus (last: "${await focused()}")`);
  }
  await tabTo('Get Started');
  await page.keyboard.press('Enter');
  await page.getByRole('heading', { name: 'Enable Notifications' }).waitFor();
  assert.equal(await focused(), 'Enable Notifications', 'focus moves to the new step');
  await tabTo('Skip for now');
  await page.keyboard.press('Enter');
  await page.getByRole('heading', { name: 'Your Preferences' }).waitFor();
  assert.equal(await focused(), 'Your Preferences');
  await tabTo('Start at Login');
  await page.keyboard.press('Space');
  await tabTo('45 min');
  await page.keyboard.press('Enter');
  await tabTo('Continue');
  await page.keyboard.press('Enter');
  await page.getByRole('heading', { name: "You're All Set!" }).waitFor();
  await tabTo('Start Using Quorvil');
  await page.keyboard.press('Enter');
  await mainNav(page).waitFor();
  const file = await page.evaluate(() => window.__QUORVIL_MOCK__.settingsFile);
  assert.equal(file.water_interval, 45);
  assert.equal(file.start_at_login, false);
  assert.equal(file.onboarding_completed, true);
  assert.deepEqual(problems, []);
  await context.close();
});

scenario('keyboard only: the settings page and the window shortcuts', async ({ browser, url }) => {
  const { page, context, problems } = await openPage(browser, url, { setup: completed });
  await mainNav(page).waitFor();
  await page.keyboard.press('Control+Comma');
  await page.getByRole('heading', { level: 1, name: 'Settings' }).waitFor();
  assert.equal(
    await page.evaluate(() => document.activeElement?.textContent),
    'Settings',
    'focus lands on the new page heading',
  );
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('role')), 'tab');
  await page.keyboard.press('ArrowRight');
  await page.getByRole('switch', { name: 'Toggle quiet hours' }).waitFor();
  await page.keyboard.press('ArrowLeft');
  // Into the panel and on to the water switch; Space turns it off.
  const water = page.getByRole('switch', { name: 'Toggle water reminder' });
  await water.waitFor();
  for (
    let i = 0;
    i < 6 && !(await water.evaluate((node) => node === document.activeElement));
    i += 1
  )
    await page.keyboard.press('Tab');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.__QUORVIL_MOCK__.engine.water_enabled === false);
  // The snooze list by keyboard.
  const snooze = page.getByRole('combobox', { name: 'Snooze duration' });
  await snooze.focus();
  await page.keyboard.press('ArrowDown');
  await page.waitForFunction(() => window.__QUORVIL_MOCK__.engine.snooze_duration === 10);
  // Ctrl+2 shows the water page, which says reminders are paused.
  await page.keyboard.press('Control+Digit2');
  await page.getByRole('heading', { level: 1, name: 'Water Reminder' }).waitFor();
  await page.getByText('Reminders are currently paused').waitFor();
  await page.keyboard.press('Control+Shift+KeyW');
  await page.getByText('Water reminders on.').waitFor();
  await page.waitForFunction(() => window.__QUORVIL_MOCK__.engine.water_enabled === true);
  assert.deepEqual(problems, []);
  await context.close();
});

async function main() {
  await mkdir(shots, { recursive: true });
  const server = await serveDirectory(join(uiRoot, 'dist'));
  const browser = await chromium.launch({ executablePath: CHROMIUM, args: ARGS, headless: true });
  let failures = 0;
  try {
    for (const { name, run } of scenarios) {
      try {
        await run({ browser, url: server.url });
        console.log(`ok - ${name}`);
      } catch (error) {
        failures += 1;
        console.log(`not ok - ${name}\n${error.stack ?? error}`);
      }
    }
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(`${scenarios.length - failures}/${scenarios.length} passed; screenshots in ${shots}`);
  process.exitCode = failures ? 1 : 0;
}

await main();
