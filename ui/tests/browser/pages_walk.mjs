// Walks every page of the built interface in Chromium, in light and in dark,
// against the in-memory mock back end: the setup wizard, each page and each
// settings tab. A setting changed on the settings page must show on the water
// page and the dashboard. Screenshots go to test-results/pages/.
import { createServer } from 'node:http';
import { mkdir, readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = fileURLToPath(new URL('../../', import.meta.url));
const dist = join(root, 'dist');
const shots = join(root, 'test-results', 'pages');
const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

function serve() {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(dist, path === '/' ? 'index.html' : path);
    try {
      if (!file.startsWith(dist)) throw new Error('outside');
      const body = await readFile(file);
      response.writeHead(200, {
        'content-type': TYPES[extname(file)] ?? 'application/octet-stream',
      });
      response.end(body);
    } catch {
      response.writeHead(200, { 'content-type': 'text/html' });
      response.end(await readFile(join(dist, 'index.html')));
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function check(condition, message) {
  if (!condition) throw new Error(`check failed: ${message}`);
}

async function shot(page, theme, name) {
  await page.waitForTimeout(700); // let entry animations settle
  await page.screenshot({ path: join(shots, `${theme}-${name}.png`) });
}

const mock = (page, expression) => page.evaluate(expression);

async function walk(browser, base, theme) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 760 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.addInitScript((chosen) => {
    localStorage.setItem('quorvil-theme', chosen);
    window.__QUORVIL_MOCK_SETUP__ = { permission: 'default', permissionRequestAnswer: 'granted' };
  }, theme);
  await page.goto(base);

  // Setup wizard.
  await page.getByRole('heading', { name: 'Welcome to Quorvil' }).waitFor();
  await shot(page, theme, '01-wizard-welcome');
  await page.getByRole('button', { name: 'Get Started' }).click();
  await page.getByRole('button', { name: 'Enable Notifications' }).click();
  await page.getByText('Notifications enabled!').waitFor();
  await shot(page, theme, '02-wizard-notifications');
  await page.getByRole('button', { name: 'Continue' }).click();
  await page.getByRole('heading', { name: 'Your Preferences' }).waitFor();
  await page
    .getByRole('group', { name: 'Water Reminder' })
    .getByRole('button', { name: '45 min' })
    .click();
  await shot(page, theme, '03-wizard-preferences');
  await page.getByRole('button', { name: 'Continue' }).click();
  await page.getByRole('heading', { name: "You're All Set!" }).waitFor();
  await shot(page, theme, '04-wizard-complete');
  await page.getByRole('button', { name: 'Start Using Quorvil' }).click();
  const nav = page.getByRole('navigation', { name: 'Main' });
  await nav.waitFor();
  const state = await mock(page, () => ({
    file: window.__QUORVIL_MOCK__.settingsFile,
    autostart: window.__QUORVIL_MOCK__.autostartEnabled,
    welcome: window.__QUORVIL_MOCK__.notifications.map((n) => n.title),
  }));
  check(
    state.file.water_interval === 45 && state.file.onboarding_completed === true,
    'wizard stored its choices',
  );
  check(state.autostart === true, 'wizard registered start at login');
  check(state.welcome.includes('🎉 Welcome to Quorvil!'), 'welcome notification sent');

  // Every page.
  await page.getByRole('heading', { name: 'Dashboard' }).waitFor();
  await shot(page, theme, '05-dashboard');
  const visit = async (label, heading, name) => {
    await nav.getByRole('button', { name: label }).click();
    await page.getByRole('heading', { name: heading, level: 1 }).waitFor();
    await shot(page, theme, name);
  };
  await visit('Water Reminder', 'Water Reminder', '06-water');
  check(
    (await page
      .getByRole('button', { name: '45 min', exact: true })
      .getAttribute('aria-pressed')) === 'true',
    'water page shows the interval chosen in the wizard',
  );
  await visit('Stand-Up Reminder', 'Stand-Up Reminder', '07-stand');
  await visit('Schedule', 'Schedule', '08-schedule');
  await visit('Settings', 'Settings', '09-settings-reminders');

  // A change on the settings page shows on the water page and the dashboard.
  await page
    .getByRole('group', { name: 'Water interval' })
    .getByRole('button', { name: '20 min' })
    .click();
  await page.waitForFunction(() => window.__QUORVIL_MOCK__.engine.water_interval === 20);
  await page.getByRole('tab', { name: 'Schedule' }).click();
  await page.getByRole('switch', { name: 'Toggle quiet hours' }).waitFor();
  await shot(page, theme, '10-settings-schedule');
  await page.getByRole('tab', { name: 'About' }).click();
  await page.getByText('v2.1.10').waitFor();
  await page.getByRole('button', { name: /Great!/ }).click();
  await shot(page, theme, '11-settings-about');

  await nav.getByRole('button', { name: 'Water Reminder' }).click();
  await page.getByText('20 min', { exact: true }).waitFor();
  const pressed = await page.locator('[aria-pressed="true"]').count();
  check(pressed === 0, 'no water choice highlighted for 20 minutes');
  await shot(page, theme, '12-water-after-change');
  await nav.getByRole('button', { name: 'Dashboard' }).click();
  await page.getByText('Every 20 minutes').waitFor();
  await page.getByText('20m', { exact: true }).waitFor();
  await shot(page, theme, '13-dashboard-after-change');

  check(errors.length === 0, `no page errors (${errors.join('; ')})`);
  await context.close();
}

await mkdir(shots, { recursive: true });
const server = await serve();
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});
try {
  for (const theme of ['light', 'dark']) {
    await walk(browser, base, theme);
    console.log(`pages walked in ${theme}`);
  }
} finally {
  await browser.close();
  server.close();
}
