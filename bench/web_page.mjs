// Measures the browser version's goals; see web_page.sh.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import zlib from 'node:zlib';

import { launchBrowser, pageChecks, serveSite, waitFor } from '../tests/browser/browser_support.mjs';

const { values: args } = parseArgs({
  options: {
    web: { type: 'string' },
    chromium: { type: 'string' },
    site: { type: 'string' },
    seconds: { type: 'string', default: '10' },
  },
});
const loads = 7;

function gzippedKb(name) {
  const bytes = fs.readFileSync(path.join(args.site, name));
  return zlib.gzipSync(bytes, { level: 9 }).length / 1024;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// CPU seconds used so far by each kind of Chromium process.
async function cpuSecondsByType(browser) {
  const session = await browser.target().createCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  const byType = {};
  for (const p of processInfo) byType[p.type] = (byType[p.type] || 0) + p.cpuTime;
  return byType;
}

async function cpuShare(browser, seconds) {
  const before = await cpuSecondsByType(browser);
  const start = performance.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const elapsed = (performance.now() - start) / 1000;
  const after = await cpuSecondsByType(browser);
  const share = {};
  for (const type of Object.keys(after)) {
    share[type] = (100 * (after[type] - (before[type] || 0))) / elapsed;
  }
  return share;
}

function formatShare(share) {
  return Object.entries(share).map(([type, pct]) => `${type} ${pct.toFixed(1)} %`).join(', ');
}

const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'bkt-web-bench-'));
const server = await serveSite(args.web);
const browser = await launchBrowser(args.chromium, path.join(temp, 'profile'));
try {
  const wasmKb = gzippedKb('boundarium.wasm');
  const jsKb = gzippedKb('boundarium.js');
  console.log(`gzipped: boundarium.wasm ${wasmKb.toFixed(1)} KB + boundarium.js ` +
              `${jsKb.toFixed(1)} KB = ${(wasmKb + jsKb).toFixed(1)} KB (goal: under 400 KB)`);

  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 960 });
  const on = pageChecks(page);

  // Every load as a first visit: nothing from the cache.
  await page.setCacheEnabled(false);
  const firstPictures = [];
  for (let i = 0; i < loads; i++) {
    await page.goto(server.url, { waitUntil: 'load' });
    firstPictures.push(await waitFor(() => page.evaluate(() => window.bktStatus &&
                                                         window.bktStatus.firstPictureMs),
                                     'the first picture'));
  }
  console.log(`first picture after the page load started: median ${median(firstPictures)
    .toFixed(0)} ms, worst ${Math.max(...firstPictures).toFixed(0)} ms of ${loads} loads ` +
              '(goal: within 500 ms)');

  await page.goto(`${server.url}?trace`, { waitUntil: 'load' });
  await page.keyboard.type('y');
  await page.keyboard.press('Enter');
  await waitFor(async () => (await on.trace()).some((e) => e.name === 'title_screen'),
                'the title');
  const seconds = Number(args.seconds);
  console.log(`title screen, waiting for Enter: ${formatShare(await cpuShare(browser, 3))}`);
  await page.keyboard.press('Enter');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await waitFor(async () => (await on.trace()).some((e) => e.name === 'frame_loop'), 'the battle');
  const updatesBefore = (await on.trace()).filter((e) => e.event === 'world_update').length;
  const pictures = () => page.evaluate(() => window.bktStatus.pictures);
  const picturesBefore = await pictures();
  const share = await cpuShare(browser, seconds);
  const picturesAfter = await pictures();
  const trace = await on.trace();
  const updates = trace.filter((e) => e.event === 'world_update');
  console.log(`mode-4 battle, ${seconds} s: ${formatShare(share)} of one core ` +
              '(goal: renderer at most 10 %)');
  console.log(`  world updates in that time: ${updates.length - updatesBefore}, match mode ` +
              `${updates[updates.length - 1].match_mode}, virtual time ${
                trace[trace.length - 1].t.toFixed(1)} s`);
  const picturesPerSecond = (picturesAfter - picturesBefore) / seconds;
  console.log(`  pictures shown a second: ${picturesPerSecond.toFixed(1)}`);
} finally {
  await browser.close();
  server.stop();
  fs.rmSync(temp, { recursive: true, force: true });
}
