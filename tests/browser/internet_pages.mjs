// Two pages through the test internet (tests/net/internet_play_test.sh): a
// headless Chromium with the settings a player's has on each of two home
// machines (network namespaces behind their routers) loads the game from the
// meeting point, one page hosts a match for two and the other joins it with
// the code; both pages' status says the path is --path; keys from both pages
// steer a battle, Esc ends it, and the two traces are the same as each other
// and as the native game's headless replay of the guest's recording.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { closeBrowser, launchBrowserInNamespace } from './netns_browsers.mjs';
import { bothReach, hostAndJoin, intoModeFourBattle, online, traceText }
  from './online_match_steps.mjs';

const { values: args } = parseArgs({
  options: {
    binary: { type: 'string' },  // the native runner, to replay what a page recorded
    chromium: { type: 'string' },
    namespace: { type: 'string', multiple: true },  // the host's machine, then the guest's
    path: { type: 'string' },  // direct or relayed
    url: { type: 'string' },  // the meeting point
    work: { type: 'string' },
  },
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const pathOf = (page) => page.evaluate(() => window.bktStatus.online.path);

const browsers = [];
try {
  const pageErrors = [];
  const pages = [];
  for (const [i, namespace] of args.namespace.entries()) {
    const browser = await launchBrowserInNamespace({
      chromium: args.chromium, namespace, scratchDir: args.work, mdnsNames: true,
      profileDir: path.join(args.work, `profile-${i + 1}`) });
    browsers.push(browser);
    const page = await browser.newPage();
    page.on('pageerror', (error) => pageErrors.push(`page ${i + 1}: ${error.message}`));
    pages.push(page);
  }
  const [hostPage, guestPage] = pages;
  await hostAndJoin(hostPage, guestPage, args.url);
  await bothReach(pages, async (page) => (await pathOf(page)) !== null, 'the path said', 20000);
  for (const page of pages) {
    assert.equal(await pathOf(page), args.path, JSON.stringify(await online(page)));
  }
  await intoModeFourBattle(hostPage, guestPage);
  for (let round = 0; round < 3; round++) {
    for (const [page, key] of [[hostPage, 'q'], [guestPage, 'ArrowDown'], [hostPage, '1'],
                               [guestPage, 'p']]) {
      await page.keyboard.press(key);
      await sleep(150);
    }
  }
  await sleep(1000);
  await guestPage.keyboard.press('Escape');
  await bothReach(pages, async (page) => (await online(page)).endCode !== null, 'the game\'s end',
                  30000);
  for (const page of pages) assert.equal((await online(page)).endCode, 0);

  const [hostTrace, guestTrace] = [await traceText(hostPage), await traceText(guestPage)];
  fs.writeFileSync(path.join(args.work, 'host.jsonl'), hostTrace);
  fs.writeFileSync(path.join(args.work, 'guest.jsonl'), guestTrace);
  assert.ok(hostTrace === guestTrace, `the two pages' traces differ (kept in ${args.work})`);
  const recording = await guestPage.evaluate(() => window.bktStatus.online.recording);
  assert.ok(recording, 'the page offers its recording');
  fs.writeFileSync(path.join(args.work, 'guest.rec'), recording);
  execFileSync(args.binary, ['--headless', '--replay', 'guest.rec', '--trace', 'replay.jsonl'],
               { cwd: args.work, stdio: ['ignore', 'ignore', 'pipe'], timeout: 60000 });
  // A replay never stores the settings file, and its trace says so.
  const replayTrace = fs.readFileSync(path.join(args.work, 'replay.jsonl'), 'utf8')
    .replace(/("op":"write","pace":[0-9.]+),"stored":false\}/, '$1}');
  assert.ok(replayTrace === guestTrace, `the replay's trace differs (kept in ${args.work})`);
  assert.deepEqual(pageErrors, []);
  const updates = (hostTrace.match(/"world_update"/g) || []).length;
  console.log(`ok   two pages, ${args.path}: ${updates} world updates, the same on both and in ` +
              'the replay');
} finally {
  await Promise.all(browsers.map(closeBrowser));
}
