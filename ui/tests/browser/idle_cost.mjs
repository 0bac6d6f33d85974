// Measures what the built interface (ui/dist) costs while nobody touches it:
// for the wizard and every page it waits for the page to settle, then reads,
// over a quiet window, the CPU time of all of Chromium's processes, the main
// thread's task time, and how often style and layout were worked out again.
// It prints one line per page; it checks nothing and is not part of the tests.
//
//   node tests/browser/idle_cost.mjs [seconds per page, default 5]
//
// IDLE_SETTLE_MS (default 5000) is how long a page is left before the window
// opens, so the entrance and any short attention animation are over.
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as wait } from 'node:timers/promises';
import { chromium } from 'playwright-core';
import { NAV_PAGES } from './nav_pages.mjs';
import { serveDirectory } from './static_server.mjs';

const uiRoot = fileURLToPath(new URL('../../', import.meta.url));
const windowSeconds = Number(process.argv[2] ?? 5);
const SETTLE_MS = Number(process.env.IDLE_SETTLE_MS ?? 5000);

const PAGES = NAV_PAGES;

async function processCpuSeconds(browserSession) {
  const { processInfo } = await browserSession.send('SystemInfo.getProcessInfo');
  return processInfo.reduce((sum, entry) => sum + entry.cpuTime, 0);
}

async function pageMetrics(session) {
  const { metrics } = await session.send('Performance.getMetrics');
  return Object.fromEntries(metrics.map((entry) => [entry.name, entry.value]));
}

async function measure(label, page, session, browserSession) {
  await wait(SETTLE_MS);
  const cpu0 = await processCpuSeconds(browserSession);
  const m0 = await pageMetrics(session);
  await wait(windowSeconds * 1000);
  const cpu1 = await processCpuSeconds(browserSession);
  const m1 = await pageMetrics(session);
  const per = (name) => (m1[name] - m0[name]) / windowSeconds;
  const running = await page.evaluate(
    () => document.getAnimations().filter((a) => a.playState === 'running').length,
  );
  console.log(
    [
      label.padEnd(20),
      `cpu ${(((cpu1 - cpu0) / windowSeconds) * 100).toFixed(1).padStart(5)} %`,
      `main-thread tasks ${(per('TaskDuration') * 1000).toFixed(1).padStart(6)} ms/s`,
      `style ${per('RecalcStyleCount').toFixed(1).padStart(5)}/s`,
      `layout ${per('LayoutCount').toFixed(1).padStart(5)}/s`,
      `running animations ${running}`,
    ].join('  '),
  );
}

const server = await serveDirectory(join(uiRoot, 'dist'));
const browser = await chromium.launch({
  executablePath: process.env.QUORVIL_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run'],
});
try {
  const browserSession = await browser.newBrowserCDPSession();
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  const session = await context.newCDPSession(page);
  await session.send('Performance.enable');

  await page.goto(server.url);
  await page.getByRole('button', { name: 'Get Started' }).waitFor();
  await measure('wizard', page, session, browserSession);

  await page.evaluate(() => {
    window.__QUORVIL_MOCK__.settingsFile.onboarding_completed = true;
  });
  await page.addInitScript(() => {
    window.__QUORVIL_MOCK_SETUP__ = { settings: { onboarding_completed: true } };
  });
  await page.reload();
  const nav = page.getByRole('navigation', { name: 'Main' });
  for (const [label, heading] of PAGES) {
    await nav.getByRole('button', { name: label, exact: true }).click();
    await page.getByRole('heading', { level: 1, name: heading, exact: true }).waitFor();
    await measure(label, page, session, browserSession);
  }
  await context.close();
} finally {
  await browser.close();
  await server.close();
}
