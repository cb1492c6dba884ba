// The computer players in the browser version: the panel's choice puts them
// in the page's address before play; with ?computer=1P&level=3 the computer
// plays 1P, typing each key right after the world update it decided at, as
// headless, while the person's keys on 1P's set are ignored in the battle; a
// guest's page plays no computer players and says why.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { checkList, launchBrowser, pageChecks, serveSite, waitFor } from './browser_support.mjs';

const { values: args } = parseArgs({
  options: { web: { type: 'string' }, chromium: { type: 'string' } },
});

const { check, finish } = checkList();

const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'bkt-computer-page-test-'));
const server = await serveSite(args.web);
const browser = await launchBrowser(args.chromium, path.join(temp, 'profile'));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
try {
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.setViewport({ width: 1280, height: 960 });
  const on = pageChecks(page);
  const search = () => page.evaluate(() => window.location.search);
  const panelShown = () => page.evaluate(() => !document.getElementById('computer').hidden);

  await check('the panel\'s choice puts the computer players in the address, before play',
              async () => {
    await page.goto(`${server.url}?trace`, { waitUntil: 'load' });
    assert.ok(await panelShown(), 'no panel before play');
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#computer-1P')]);
    assert.equal(await search(), '?trace=&computer=1P&level=2');
    await Promise.all([page.waitForNavigation({ waitUntil: 'load' }),
                       page.select('#computer-level', '3')]);
    assert.equal(await search(), '?trace=&computer=1P&level=3');
    assert.ok(await page.evaluate(() => document.getElementById('computer-1P').checked));
    assert.equal(await page.evaluate(() => document.getElementById('computer-level').value), '3');
  });

  await check('the computer plays 1P, each key right after its world update, and the ' +
              'person\'s keys on its set are ignored in the battle', async () => {
    await page.goto(`${server.url}?trace&computer=1P&level=3`, { waitUntil: 'load' });
    await waitFor(async () => (await on.sizes()).length > 0, 'the start screen');
    const stageReached = (name) => waitFor(async () => (await on.trace())
      .some((e) => e.event === 'stage' && e.name === name), `the ${name} stage`);
    await page.keyboard.type('n');
    await page.keyboard.press('Enter');
    await stageReached('title_screen');
    assert.ok(!(await panelShown()), 'the panel stays once the person plays');
    await page.keyboard.press('Enter');
    await stageReached('setup_menu');
    await page.keyboard.press('ArrowLeft');  // 99 kills to win
    await page.keyboard.press('Enter');
    await stageReached('battle_setup');
    await page.keyboard.press('Enter');
    await stageReached('frame_loop');
    for (let burst = 0; burst < 5; burst++) {
      await page.keyboard.type('wwqq11w', { delay: 5 });
      await pause(600);
    }
    await waitFor(async () => (await on.trace()).some((e) => e.event === 'death'),
                  'a kill by the computer', 30000);
    await page.keyboard.press('Escape');
    const trace = await waitFor(async () => {
      const t = await on.trace();
      return t.some((e) => e.event === 'end') && t;
    }, 'the end');
    assert.equal(trace.find((e) => e.event === 'end').code, 0);
    const actions = trace.filter((e) => e.event === 'action' && e.fighter === 1);
    assert.ok(actions.length >= 2, `1P acted ${actions.length} times`);
    const start = trace.findIndex((e) => e.event === 'stage' && e.name === 'frame_loop');
    let lastUpdate = null;
    let lastKey = null;
    for (const e of trace.slice(start)) {
      if (e.event === 'world_update') lastUpdate = e.t;
      if (e.event !== 'key' || !['1', 'q', 'w'].includes(e.key)) continue;
      // Typed at a world update, read in the pass after it.
      assert.ok(lastUpdate !== null && e.t - lastUpdate < 0.003,
                `"${e.key}" read ${e.t - lastUpdate} s after the last world update`);
      // The person's bursts come keys apart by less than a world update.
      assert.ok(lastKey === null || e.t - lastKey > 0.005,
                `two 1P keys ${e.t - lastKey} s apart: the person's were taken`);
      lastKey = e.t;
    }
  });

  await check('a guest\'s page plays no computer players and says that the host chooses them',
              async () => {
    const guest = await browser.newPage();
    guest.on('pageerror', (error) => pageErrors.push(error.message));
    await guest.goto(`${server.url}?join=ACDEFGHJKM&computer=2P`, { waitUntil: 'load' });
    const note = await waitFor(() => guest.evaluate(() => window.bktStatus.computerNote),
                               'the note on the computer players');
    assert.match(note, /the host of the match chooses the computer players/);
    assert.ok(await guest.evaluate(() => document.getElementById('computer').hidden));
    await guest.close();
  });

  await check('the page raised no errors', async () => {
    assert.deepEqual(pageErrors, []);
  });
} finally {
  await browser.close();
  server.stop();
  fs.rmSync(temp, { recursive: true, force: true });
}

finish('all computer page checks passed');
