// Pages, and desktops with them, through the test internet
// (tests/net/internet_play_test.sh). Each --machine KIND:NAMESPACE is a home
// machine (a network namespace behind its router), the host first, the
// guests in the order they join: a page is a headless Chromium with the
// settings a player's has, loading the game from the meeting point at --url;
// a desktop is the headless native game with --meet. The host opens a match
// for them all and the others join with its code; with --path, every page's
// status says that path. Keys from every machine steer a battle, Esc ends it,
// and every trace is the same, and the same as the native game's headless
// replay of a recording.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { waitFor } from './browser_support.mjs';
import { closeBrowser, launchBrowserInNamespace } from './netns_browsers.mjs';
import { bothReach, hostAndJoin, intoModeFourBattle, online, traceText, worldUpdates }
  from './online_match_steps.mjs';

const { values: args } = parseArgs({
  options: {
    binary: { type: 'string' },  // the native game: the desktops, and the replay
    chromium: { type: 'string' },
    machine: { type: 'string', multiple: true },  // page:NAMESPACE or desktop:NAMESPACE
    path: { type: 'string' },  // direct or relayed, said by the pages
    url: { type: 'string' },  // the meeting point
    work: { type: 'string' },
  },
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const desktopLimitS = 120;
// A desktop host leads into the battle and ends it with Esc; a desktop guest
// that leads (a page hosts) waits for the page host to measure its speed
// first, about a second of the match; any other desktop presses a few keys.
// Up and down keys only: a shot that kills ends the battle, and the match
// would then wait on its last screen for a key that no script has.
const desktopHostKeys = '"n" enter enter enter enter at 5s "1" at 6s "q" at 9s "1" at 16s esc';
const desktopGuestKeys = '"n" at 3s enter at 4s enter at 5s enter at 6s enter at 9s "1" ' +
  'at 10s "q" at 12s "1" at 20s esc';
const otherDesktopKeys = 'at 9s "d" at 10s "c" at 11s "d"';
const pageKeys = ['p', 'ArrowDown', 'l', 'ArrowUp', 'p'];

// A headless desktop in `namespace`, in a folder of its own: { dir, said(), ended, kill() }.
function startDesktop(name, namespace, gameArguments) {
  const dir = path.join(args.work, name);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'BKTSav.dat'), '12.5\r\n');
  const child = spawn('ip', ['netns', 'exec', namespace, 'timeout', String(desktopLimitS),
                             args.binary, '--headless', '--verbose', '--trace', 't.jsonl',
                             '--record', 'r.rec', ...gameArguments],
                      { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const ended = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  return { dir, said: () => stderr, ended, kill: () => child.kill('SIGTERM') };
}

const machines = args.machine.map((text, index) => {
  const [kind, namespace] = text.split(':');
  assert.ok(kind === 'page' || kind === 'desktop', `a machine is page:NS or desktop:NS: ${text}`);
  return { kind, namespace, number: index + 1 };
});
const pagesOnly = machines.every((m) => m.kind === 'page');
const said = () => machines.filter((m) => m.desktop)
  .map((m) => `machine ${m.number}: ${m.desktop.said()}`).join(' / ');
const withWords = (error) => { throw new Error(`${error.message}; the desktops said: ${said()}`); };

const browsers = [];
const pageErrors = [];
try {
  for (const m of machines.filter((machine) => machine.kind === 'page')) {
    const browser = await launchBrowserInNamespace({
      chromium: args.chromium, namespace: m.namespace, scratchDir: args.work, mdnsNames: true,
      profileDir: path.join(args.work, `profile-${m.number}`) });
    browsers.push(browser);
    m.page = await browser.newPage();
    m.page.on('pageerror', (error) => pageErrors.push(`machine ${m.number}: ${error.message}`));
  }
  const pages = machines.filter((m) => m.page).map((m) => m.page);
  const count = machines.length;
  if (pagesOnly && count === 2) {
    // Two pages: the host's page and its link, into a mode-4 battle from both.
    await hostAndJoin(pages[0], pages[1], args.url);
    await intoModeFourBattle(pages[0], pages[1]);
  } else {
    let code = null;
    let leading = true;  // the first desktop leads into the battle
    for (const m of machines) {
      const hosting = m.number === 1;
      if (m.kind === 'desktop') {
        const keys = leading ? (hosting ? desktopHostKeys : desktopGuestKeys) : otherDesktopKeys;
        leading = false;
        const role = hosting ? ['--host', String(count), '--seed', '7', '--max-time', '40']
                             : ['--join', code];
        m.desktop = startDesktop(`m${m.number}`, m.namespace,
                                 ['--meet', args.url, ...role, '--keys', keys]);
        if (hosting) {
          code = await waitFor(() => {
            const line = m.desktop.said().split('\n').find((text) => text.includes('--join '));
            return line && line.trim().split(/\s+/).pop().replace('-', '');
          }, 'the desktop host\'s code', 30000).catch(withWords);
        }
      } else {
        await m.page.goto(`${args.url}?${hosting ? `host=${count}` : `join=${code}`}&trace`,
                          { waitUntil: 'load' });
        if (hosting) {
          code = await waitFor(async () => (await online(m.page)).code, 'the page\'s code');
        }
      }
      // Machines are numbered in the order they join: the next joins once
      // the host has counted this one.
      if (!hosting && m.number < count) {
        const host = machines[0];
        const counted = `${m.number} of ${count} machines are in`;
        await waitFor(async () => (host.desktop ? host.desktop.said()
                                                : (await online(host.page)).state)
          .includes(counted), `the host counting machine ${m.number}`, 40000).catch(withWords);
      }
    }
    await bothReach(pages, async (page) => (await online(page)).machine !== null,
                    'the match started', 40000).catch(withWords);
    for (const m of machines.filter((machine) => machine.page)) {
      assert.equal((await online(m.page)).machine, m.number, 'the machine numbers');
    }
    await bothReach(pages, async (page) => (await worldUpdates(page)) > 30,
                    'the battle on the pages', 60000).catch(withWords);
  }
  if (args.path) {
    const pathOf = (page) => page.evaluate(() => window.bktStatus.online.path);
    await bothReach(pages, async (page) => (await pathOf(page)) !== null, 'the path said', 20000);
    for (const page of pages) {
      assert.equal(await pathOf(page), args.path, JSON.stringify(await online(page)));
    }
  }
  for (const key of pageKeys) {
    for (const page of pages) await page.keyboard.press(key);
    await sleep(150);
  }
  // Pages alone end with Esc on a page; a desktop's keys end the others.
  if (pagesOnly) {
    await sleep(1000);
    await pages[pages.length - 1].keyboard.press('Escape');
  }

  for (const m of machines) {
    if (m.desktop) {
      const exit = await m.desktop.ended;
      assert.equal(exit, 0, `machine ${m.number} ended with ${exit}: ${said()}`);
      m.trace = fs.readFileSync(path.join(m.desktop.dir, 't.jsonl'), 'utf8');
    } else {
      await bothReach([m.page], async (page) => (await online(page)).endCode !== null,
                      'the page\'s end', 60000).catch(withWords);
      assert.equal((await online(m.page)).endCode, 0, `machine ${m.number}'s end`);
      m.trace = await traceText(m.page);
      m.recording = await m.page.evaluate(() => window.bktStatus.online.recording);
    }
    fs.writeFileSync(path.join(args.work, `m${m.number}.jsonl`), m.trace);
  }
  const trace = machines[0].trace;
  const keys = (trace.match(/"event":"key"/g) || []).length;
  assert.ok(keys >= 10, `the battle read only ${keys} keys`);
  for (const m of machines) {
    assert.ok(m.trace === trace, `machine ${m.number}'s trace differs from the host's (kept in ` +
              `${args.work})`);
  }
  // The last machine's recording, replayed by the native game without a window.
  const last = machines[count - 1];
  const recording = last.desktop ? path.join(last.desktop.dir, 'r.rec')
                                 : path.join(args.work, 'page.rec');
  if (!last.desktop) {
    assert.ok(last.recording, 'the page offers its recording');
    fs.writeFileSync(recording, last.recording);
  }
  execFileSync(args.binary, ['--headless', '--replay', recording, '--trace', 'replay.jsonl'],
               { cwd: args.work, stdio: ['ignore', 'ignore', 'pipe'], timeout: 60000 });
  // A replay never stores the settings file, and its trace says so.
  const replayTrace = fs.readFileSync(path.join(args.work, 'replay.jsonl'), 'utf8')
    .replace(/("op":"write","pace":[0-9.]+),"stored":false\}/, '$1}');
  assert.ok(replayTrace === trace, `the replay's trace differs (kept in ${args.work})`);
  assert.deepEqual(pageErrors, []);
  const updates = (trace.match(/"world_update"/g) || []).length;
  console.log(`ok   ${machines.map((m) => m.kind).join(', ')}: ${updates} world updates, the ` +
              'same on every machine and in the replay');
} finally {
  for (const m of machines) if (m.desktop) m.desktop.kill();
  await Promise.all(browsers.map(closeBrowser));
}
