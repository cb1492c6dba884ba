// Measures the browser version's goals; see web_page.sh.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import zlib from 'node:zlib';

import { fakeGamepads, installFakeGamepads, launchBrowser, serveSite, waitFor }
  from '../tests/browser/browser_support.mjs';
import { cpuShare, formatShare } from './chromium_cpu.mjs';

const { values: args } = parseArgs({
  options: {
    web: { type: 'string' },
    chromium: { type: 'string' },
    site: { type: 'string' },
    seconds: { type: 'string', default: '10' },
    viewport: { type: 'string', default: '1280x960' },
    // A fake gamepad stays connected (and idle) all along, so the page polls it.
    gamepad: { type: 'boolean', default: false },
    // Through WebGL even where the browser draws it in software.
    webgl: { type: 'boolean', default: false },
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

const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'bkt-web-bench-'));
const server = await serveSite(args.web);
const pageUrl = args.webgl ? `${server.url}?webgl` : server.url;
const browser = await launchBrowser(args.chromium, path.join(temp, 'profile'));
try {
  const wasmKb = gzippedKb('boundarium.wasm');
  const jsKb = gzippedKb('boundarium.js');
  console.log(`gzipped: boundarium.wasm ${wasmKb.toFixed(1)} KB + boundarium.js ` +
              `${jsKb.toFixed(1)} KB = ${(wasmKb + jsKb).toFixed(1)} KB (goal: under 400 KB)`);

  const page = await browser.newPage();
  const [viewWidth, viewHeight] = args.viewport.split('x').map(Number);
  await page.setViewport({ width: viewWidth, height: viewHeight });
  console.log(`viewport ${viewWidth}x${viewHeight}`);
  if (args.gamepad) await installFakeGamepads(page);
  const connectGamepad = async () => {
    if (args.gamepad) await fakeGamepads(page).set(0, []);
  };

  // Every load as a first visit: nothing from the cache.
  await page.setCacheEnabled(false);
  const firstPictures = [];
  for (let i = 0; i < loads; i++) {
    await page.goto(pageUrl, { waitUntil: 'load' });
    firstPictures.push(await waitFor(() => page.evaluate(() => window.bktStatus &&
                                                         window.bktStatus.firstPictureMs),
                                     'the first picture'));
  }
  console.log(`first picture after the page load started: median ${median(firstPictures)
    .toFixed(0)} ms, worst ${Math.max(...firstPictures).toFixed(0)} ms of ${loads} loads ` +
              '(goal: within 500 ms)');

  // The game as a player runs it, without the trace. The screen's sizes say
  // where it is: the sound question (640x400), the speed measurement
  // (320x200), the title (640x480), the set-up menu and the battle (320x200).
  await page.goto(pageUrl, { waitUntil: 'load' });
  await connectGamepad();
  console.log(args.gamepad ? 'a fake gamepad connected: the page polls it' : 'no gamepad connected');
  const sizes = () => page.evaluate(() => window.bktStatus.sizes.join(' '));
  await page.keyboard.type('y');
  await page.keyboard.press('Enter');
  await waitFor(async () => (await sizes()).endsWith('640x480'), 'the title');
  const seconds = Number(args.seconds);
  const counts = () => page.evaluate(() => {
    const s = window.bktStatus;
    return { pictures: s.pictures, naps: s.naps, yields: s.yields, waits: s.waits,
             soundBlocks: s.soundBlocks, frameIntervalMs: s.frameIntervalMs,
             gamepadLooks: s.gamepadLooks || 0 };
  });
  // The CPU shares over a stretch, and what the page did a second: every nap,
  // short turn and wait for a key is one wake-up of the page.
  const measureStretch = async (what, stretchSeconds, goal) => {
    const countsBefore = await counts();
    const share = await cpuShare(browser, stretchSeconds);
    const countsAfter = await counts();
    console.log(`${what}: ${formatShare(share)} of one core${goal}`);
    const perSecond = (field) => (countsAfter[field] - countsBefore[field]) / stretchSeconds;
    const wakeUps = perSecond('naps') + perSecond('yields') + perSecond('waits');
    console.log(`  a second: ${wakeUps.toFixed(1)} wake-ups ` +
                `(${perSecond('naps').toFixed(1)} naps, ` +
                `${perSecond('yields').toFixed(1)} short turns, ` +
                `${perSecond('waits').toFixed(1)} waits for a key), ` +
                `${perSecond('pictures').toFixed(1)} pictures shown, ` +
                `${perSecond('soundBlocks').toFixed(1)} sound blocks, ` +
                `${perSecond('gamepadLooks').toFixed(1)} looks at the gamepads; ` +
                `display frame measured at ` +
                `${countsAfter.frameIntervalMs.toFixed(1)} ms`);
  };
  await measureStretch('title screen, waiting for Enter, 3 s', 3, '');
  await page.keyboard.press('Enter');
  await waitFor(async () => (await sizes()).endsWith('640x480 320x200'), 'the set-up menu');
  await measureStretch('set-up menu, 3 s', 3, '');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  // "BATTLE START!" takes the second Enter; the battle then runs on its own.
  await new Promise((resolve) => setTimeout(resolve, 500));
  // The first stretch includes the browser compiling the battle's code
  // again, optimized, once it runs hot; the second is the battle going on.
  for (const stretch of ['first', 'next']) {
    await measureStretch(`mode-4 battle, ${stretch} ${seconds} s`, seconds,
                         ' (goal: renderer at most 10 %)');
  }
  if ((await page.evaluate(() => window.bktStatus.endCode)) !== null) {
    throw new Error('the game ended during the battle: the figures above are not a battle\'s');
  }
} finally {
  await browser.close();
  server.stop();
  fs.rmSync(temp, { recursive: true, force: true });
}
