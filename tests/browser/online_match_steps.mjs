// The steps of an online match between two pages, shared by the two-machine
// browser test and the online benchmark: hosting, joining with the code,
// and the keys into a mode-4 battle.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { waitFor } from './browser_support.mjs';

export const online = (page) => page.evaluate(() => {
  const o = window.bktStatus.online;
  return { code: o.code, state: o.state, machine: o.machine, title: document.title,
           endCode: window.bktStatus.endCode, hidden: o.hiddenMachines };
});
export const traceText = (page) => page.evaluate(() => window.bktStatus.trace.join('\n') + '\n');
export const worldUpdates = (page) => page.evaluate(
  () => window.bktStatus.trace.filter((line) => line.includes('"world_update"')).length);
export const sizes = (page) => page.evaluate(() => window.bktStatus.sizes.join(' '));
// Waits until `probe` holds on every page; a failure tells where each page stood.
export async function bothReach(pages, probe, what, limitMs) {
  try {
    await Promise.all(pages.map((page, i) => waitFor(() => probe(page), `${what} (page ${i + 1})`,
                                                     limitMs)));
  } catch (error) {
    const where = await Promise.all(pages.map(async (page) => JSON.stringify({
      ...(await online(page)), sizes: await sizes(page), worldUpdates: await worldUpdates(page),
      lastTrace: await page.evaluate(() => window.bktStatus.trace.slice(-2)) })));
    throw new Error(`${error.message}; the pages: ${where.join(' / ')}`);
  }
}

// The game's clock on a page against the page's wall clock, both in seconds:
// the virtual time of the next trace line the page gets (a battle traces
// every world update) and performance.now() as soon as the page has its turn
// after it, which is when the game shows or sleeps until that time.
export const gameClock = (page) => page.evaluate(() => new Promise((resolve) => {
  const trace = window.bktStatus.trace;
  const seen = trace.length;
  const giveUpMs = performance.now() + 2000;
  const look = () => {
    if (trace.length > seen || performance.now() > giveUpMs) {
      const last = trace.length ? JSON.parse(trace[trace.length - 1]) : { t: 0 };
      resolve({ gameS: last.t, wallS: performance.now() / 1000 });
    } else {
      setTimeout(look, 0);
    }
  };
  look();
}));
// How much of the wall time between two gameClock readings the game went on.
export const gameShare = (before, after) =>
  (after.gameS - before.gameS) / (after.wallS - before.wallS);

// Opens a match on hostPage and joins it from guestPages (one page, or a list
// of them, joined in turn); resolves to its code. `hostQuery` goes on the
// host's address (&computer=1P, say).
export async function hostAndJoin(hostPage, guestPages, url, hostQuery = '') {
  const guests = Array.isArray(guestPages) ? guestPages : [guestPages];
  const pages = [hostPage, ...guests];
  await hostPage.goto(`${url}?host=${pages.length}&trace${hostQuery}`, { waitUntil: 'load' });
  const code = await waitFor(async () => (await online(hostPage)).code, 'the match\'s code');
  // Ten letters from twenty on the wire and in the link, shown in two groups.
  assert.match(code, /^[ACDEFGHJKMNPRTUVWXYZ]{10}$/);
  assert.equal(await hostPage.evaluate(() => document.getElementById('online-code').textContent),
               `${code.slice(0, 5)}-${code.slice(5)}`);
  const link = await hostPage.evaluate(() => document.getElementById('online-link').href);
  assert.equal(link, `${url}?join=${code}`, 'the link that joins');
  for (const [i, guestPage] of guests.entries()) {
    const more = guests.length - i;
    const waited = more === 1 ? 'Waiting for 1 more machine' : `Waiting for ${more} more machines`;
    await waitFor(async () => (await online(hostPage)).title.startsWith(waited),
                  'the host page\'s title saying who is waited for');
    await guestPage.goto(`${link}&trace`, { waitUntil: 'load' });
  }
  await bothReach(pages, async (page) => (await online(page)).machine !== null,
                  'the match started', 40000);
  for (const [i, page] of pages.entries()) assert.equal((await online(page)).machine, i + 1);
  assert.ok(await hostPage.evaluate(() => document.getElementById('online-code-box').hidden),
            'the code is put away once the match starts');
  return code;
}

// From the sound question into a mode-4 battle, with keys from the host's
// page and the (first) guest's.
export async function intoModeFourBattle(hostPage, guestPages) {
  const guests = Array.isArray(guestPages) ? guestPages : [guestPages];
  const guestPage = guests[0];
  const pages = [hostPage, ...guests];
  // Each machine stamps its keys with its own virtual time, so keys typed on
  // two pages keep their order only when the first has been seen in the
  // match before the second is typed.
  const menuKeys = (page) => page.evaluate(
    () => window.bktStatus.trace.filter((line) => line.includes('"event":"key"')).length);
  const typeInTurn = async (page, key) => {
    const seen = await menuKeys(guestPage);
    await page.keyboard.press(key);
    await bothReach(pages, async (p) => (await menuKeys(p)) > seen, `the key ${key} in the match`);
  };
  // Sound off, the speed measured (a new browser), the title, the menu.
  await hostPage.keyboard.type('n');
  await hostPage.keyboard.press('Enter');
  await bothReach(pages, async (page) => (await sizes(page)).endsWith('640x480'), 'the title',
                  60000);
  await guestPage.keyboard.press('Enter');
  await bothReach(pages, async (page) => (await sizes(page)).endsWith('640x480 320x200'),
                  'the set-up menu');
  await typeInTurn(hostPage, 'ArrowUp');  // four players
  await typeInTurn(guestPage, 'Enter');
  await hostPage.keyboard.press('Enter');  // "BATTLE START!"
  await bothReach(pages, async (page) => (await worldUpdates(page)) > 20, 'the battle');
}

// Every page's trace is the same, and the same as the native game's headless
// replay of `recordingPage`'s recording; all of them are kept in `kept`.
export async function sameTracesAsReplay(pages, recordingPage, binary, kept) {
  fs.mkdirSync(kept, { recursive: true });
  const traces = await Promise.all(pages.map(traceText));
  traces.forEach((trace, i) => fs.writeFileSync(path.join(kept, `page-${i + 1}.jsonl`), trace));
  for (const [i, trace] of traces.entries())
    assert.ok(trace === traces[0], `page ${i + 1}'s trace differs from page 1's (kept in ${kept})`);
  const recording = await recordingPage.evaluate(() => window.bktStatus.online.recording);
  assert.ok(recording, 'the page offers its recording');
  fs.writeFileSync(path.join(kept, 'match.rec'), recording);
  execFileSync(binary, ['--headless', '--replay', 'match.rec', '--trace', 'replay.jsonl'],
               { cwd: kept, stdio: ['ignore', 'ignore', 'pipe'], timeout: 60000 });
  // A replay never stores the settings file, and its trace says so on the
  // final save; the game is the same.
  const replayTrace = fs.readFileSync(path.join(kept, 'replay.jsonl'), 'utf8')
    .replace(/("op":"write","pace":[0-9.]+),"stored":false\}/, '$1}');
  assert.ok(replayTrace === traces[0], `the replay's trace differs from the pages' (kept in ${kept})`);
}
