// Drives the built page (ui/dist) in Debian's Chromium against the mock back
// end: navigation, both themes, the notification notice and a reminder round
// trip. Screenshots go to ui/test-results/screenshots for a person to look at.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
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

async function openPage(browser, url, { setup = {}, storage = {}, colorScheme = 'light' } = {}) {
  const context = await browser.newContext({
    viewport: { width: 1000, height: 700 },
    colorScheme,
    reducedMotion: 'reduce',
  });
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
