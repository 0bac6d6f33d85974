// Prints what the built interface (ui/dist) fetches before its first view is
// on screen (the setup wizard on a first start, the dashboard afterwards),
// with raw and gzip sizes, and the size of everything it ships. A
// measurement for people; it checks nothing and is not part of the tests.
//
//   npm run build && node tests/browser/first_load.mjs
import { readFile, readdir } from 'node:fs/promises';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { serveDirectory } from './static_server.mjs';

const dist = fileURLToPath(new URL('../../dist/', import.meta.url));
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} kB`;

async function sizes(path) {
  const bytes = await readFile(join(dist, path));
  return { raw: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length };
}

async function filesUnder(folder) {
  const entries = await readdir(folder, { withFileTypes: true, recursive: true });
  return entries
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath, entry.name));
}

function summary(label, list) {
  const total = list.reduce(
    (sum, entry) => ({ raw: sum.raw + entry.raw, gzip: sum.gzip + entry.gzip }),
    { raw: 0, gzip: 0 },
  );
  console.log(`${label}: ${kb(total.raw)} (gzip ${kb(total.gzip)}) in ${list.length} files`);
  return total;
}

async function firstLoad(browser, url, setup, ready) {
  const context = await browser.newContext();
  await context.addInitScript((mockSetup) => {
    window.__QUORVIL_MOCK_SETUP__ = mockSetup;
  }, setup);
  const page = await context.newPage();
  const fetched = new Set();
  page.on('request', (request) => {
    const path = new URL(request.url()).pathname;
    if (/\.(js|css)$/.test(path)) fetched.add(path.slice(1));
  });
  await page.goto(url);
  await ready(page);
  await context.close();
  return Promise.all([...fetched].map(async (path) => ({ path, ...(await sizes(path)) })));
}

const server = await serveDirectory(dist);
const browser = await chromium.launch({
  executablePath: process.env.QUORVIL_CHROMIUM ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run'],
});
try {
  const views = [
    ['first start, setup wizard', {}, (page) => page.getByText('Welcome to Quorvil').waitFor()],
    [
      'returning user, dashboard',
      { settings: { onboarding_completed: true } },
      (page) => page.getByText('Schedule Status').waitFor(),
    ],
  ];
  for (const [label, setup, ready] of views) {
    const list = await firstLoad(browser, server.url, setup, ready);
    for (const kind of ['js', 'css']) {
      summary(
        `${label}, ${kind.toUpperCase()}`,
        list.filter((entry) => entry.path.endsWith(kind)),
      );
    }
  }
  const all = await Promise.all(
    (await filesUnder(dist)).map((file) => sizes(relative(dist, file))),
  );
  summary('everything shipped (ui/dist)', all);
} finally {
  await browser.close();
  await server.close();
}
