// Drives the built page (ui/dist) in Debian's Chromium against the mock back
// end: navigation, both themes, the notification notice and a reminder round
// trip. Screenshots go to ui/test-results/screenshots for a person to look at.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { expectIdle, expectShortEntrance, installIdleProbe } from './idle_check.mjs';
import { serveDirectory } from './static_server.mjs';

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
const NAV = [
  ['Dashboard', 'Dashboard'],
  ['Water Reminder', 'Water Reminder'],
  ['Stand-Up Reminder', 'Stand-Up Reminder'],
  ['Schedule', 'Schedule'],
  ['Shortcuts', 'Keyboard Shortcuts'],
  ['Appearance', 'Appearance'],
  ['Settings', 'Settings'],
];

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

scenario('a first start shows setup and raises the window', async ({ browser, url }) => {
  const { page, context, problems } = await openPage(browser, url);
  await page.getByRole('button', { name: 'Get Started' }).waitFor();
  assert.equal(await page.evaluate(() => window.__QUORVIL_MOCK__.windowVisible), true);
  await page.screenshot({ path: join(shots, 'light-onboarding.png') });
  await page.getByRole('button', { name: 'Get Started' }).click();
  await page.getByRole('button', { name: 'Skip for now' }).click();
  await page.getByRole('button', { name: 'Use Defaults' }).click();
  await mainNav(page).waitFor();
  assert.deepEqual(problems, []);
  await context.close();
});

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

// Left alone, the interface must cost nothing: these run with motion allowed.
const moving = { reducedMotion: 'no-preference', probe: true };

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
    setup: { ...completed, permission: 'denied', update: { version: '2.1.11' } },
  });
  await page.getByRole('alert').getByText('Notifications are disabled').waitFor();
  // The start-up check runs a few seconds after the page appears.
  await page.getByRole('region', { name: 'Update Available' }).waitFor();
  await expectIdle(page, 'notice and update panel');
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
