// A desktop and a page in one match through the meeting point's bridge, on
// two machines (network namespaces made by bridge_browser_test.sh): the
// meeting point (./web serve, with the bridge program) and the headless
// desktop on the first, Chromium on the second. First a headless desktop
// hosts and the page joins its code; then the page hosts and a headless
// desktop joins its code. Keys come from both machines; the desktop's trace,
// the page's and a headless replay of the desktop's recording are the same.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { waitFor } from './browser_support.mjs';
import { closeBrowser, launchBrowserInNamespace, serveInNamespace } from './netns_browsers.mjs';
import { bothReach, online, traceText, worldUpdates } from './online_match_steps.mjs';

const { values: args } = parseArgs({
  options: {
    binary: { type: 'string' },  // the native game: the desktop machine, and the replay
    bridge: { type: 'string' },  // the bridge program the meeting point starts
    chromium: { type: 'string' },
    'namespace-a': { type: 'string' },
    'namespace-b': { type: 'string' },
    'address-a': { type: 'string' },
    work: { type: 'string' },
    web: { type: 'string' },  // ./web, whose server is the meeting point
  },
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const desktopLimitS = 90;
// Into the battle from the desktop, a few of its players' keys, and out with
// Esc; the page's player presses its keys in the battle. A page host has no
// settings file yet and measures the speed first (a second or so of the
// match), so the desktop guest waits for the title.
const desktopHostKeys = '"n" enter enter enter enter at 5s "1" at 6s "w" at 9s "q" at 14s esc';
const desktopGuestKeys = '"n" at 3s enter at 4s enter at 5s enter at 6s enter at 9s "1" ' +
  'at 10s "w" at 12s "q" at 18s esc';
const pageKeys = ['p', 'ArrowDown', 'l', 'ArrowUp', 'k'];
// Longer than a host waits for a silent guest (5 s).
const hiddenMs = 7000;

// A headless desktop in the first machine, in a folder of its own; resolves
// to { dir, said(), ended }, where said() is what it wrote on stderr so far.
function startDesktop(name, gameArguments) {
  const dir = path.join(args.work, name);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'BKTSav.dat'), '12.5\r\n');
  const child = spawn('ip', ['netns', 'exec', args['namespace-a'], 'timeout',
                             String(desktopLimitS), args.binary, '--headless', '--verbose',
                             '--trace', 't.jsonl', '--record', 'r.rec', ...gameArguments],
                      { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const ended = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  return { dir, said: () => stderr, ended, kill: () => child.kill('SIGTERM') };
}

// The page's player: its keys, once the battle is on.
async function pagePlays(page) {
  await bothReach([page], async (p) => (await worldUpdates(p)) > 30, 'the battle on the page',
                  60000);
  for (const key of pageKeys) {
    await page.keyboard.press(key);
    await sleep(150);
  }
}

// The match over: the desktop ended well, the page's trace is the desktop's,
// and a headless replay of the desktop's recording gives the same trace.
async function sameEverywhere(desktop, page, name) {
  const code = await desktop.ended;
  assert.equal(code, 0, `the desktop ended with ${code}: ${desktop.said()}`);
  await waitFor(async () => (await online(page)).endCode !== null, 'the page\'s end');
  assert.equal((await online(page)).endCode, 0);
  const desktopTrace = fs.readFileSync(path.join(desktop.dir, 't.jsonl'), 'utf8');
  const pageTrace = await traceText(page);
  fs.writeFileSync(path.join(desktop.dir, 'page.jsonl'), pageTrace);
  const keys = (desktopTrace.match(/"event":"key"/g) || []).length;
  assert.ok(keys >= 10, `${name}: the battle read only ${keys} keys`);
  assert.ok(desktopTrace === pageTrace,
            `${name}: the desktop's and the page's traces differ (kept in ${desktop.dir})`);
  execFileSync(args.binary, ['--headless', '--replay', 'r.rec', '--trace', 'replay.jsonl'],
               { cwd: desktop.dir, stdio: ['ignore', 'ignore', 'pipe'], timeout: 60000 });
  // A replay never stores the settings file, and its trace says so on the
  // final save; the game is the same.
  const replayTrace = fs.readFileSync(path.join(desktop.dir, 'replay.jsonl'), 'utf8')
    .replace(/("op":"write","pace":[0-9.]+),"stored":false\}/, '$1}');
  assert.ok(replayTrace === pageTrace,
            `${name}: the replay's trace differs from the match's (kept in ${desktop.dir})`);
  return (desktopTrace.match(/"world_update"/g) || []).length;
}

// Case a: the desktop hosts, the page joins its code through the bridge.
async function desktopHostPageGuest(page, url) {
  const desktop = startDesktop('desktop-host', ['--host', '2', '--meet', url, '--seed', '7',
                                                '--max-time', '40', '--keys', desktopHostKeys]);
  try {
    const code = await waitFor(() => {
      const line = desktop.said().split('\n').find((text) => text.includes('--join '));
      return line && line.trim().split(/\s+/).pop().replace('-', '');
    }, 'the desktop host\'s code');
    await page.goto(`${url}?join=${code}&trace`, { waitUntil: 'load' });
    await waitFor(async () => (await online(page)).machine === 2, 'the page in the match', 30000);
    await pagePlays(page);
    // The page's tab hidden for longer than a desktop host waits for a guest
    // that says nothing: its page note reaches the host, which waits.
    const other = await page.browser().newPage();
    await other.bringToFront();
    await sleep(hiddenMs);
    const standing = await worldUpdates(page);
    await page.bringToFront();
    await other.close();
    await waitFor(async () => (await worldUpdates(page)) > standing + 10, 'the match going on');
    const updates = await sameEverywhere(desktop, page, 'desktop host');
    assert.ok(!desktop.said().includes('stopped answering'), desktop.said());
    return updates;
  } finally {
    desktop.kill();
  }
}

// Case b: the page hosts, the desktop joins its code through the bridge.
async function pageHostDesktopGuest(page, url) {
  await page.goto(`${url}?host=2&trace`, { waitUntil: 'load' });
  const code = await waitFor(async () => (await online(page)).code, 'the page\'s code');
  const desktop = startDesktop('desktop-guest', ['--meet', url, '--join', code,
                                                 '--keys', desktopGuestKeys]);
  try {
    await bothReach([page], async (p) => (await online(p)).machine === 1, 'the match started',
                    30000).catch((error) => {
      throw new Error(`${error.message}; the desktop said: ${desktop.said()}`);
    });
    await pagePlays(page);
    return await sameEverywhere(desktop, page, 'page host');
  } finally {
    desktop.kill();
  }
}

process.env.BKT_BRIDGE_PROGRAM = args.bridge;
const server = await serveInNamespace({
  namespace: args['namespace-a'], address: args['address-a'],
  command: [args.web, 'serve', '--address', args['address-a'], '--port', '0', '--no-relay'] });
let browser = null;
try {
  browser = await launchBrowserInNamespace({
    chromium: args.chromium, namespace: args['namespace-b'], scratchDir: args.work,
    profileDir: path.join(args.work, 'profile') });
  const pageErrors = [];
  const page = await browser.newPage();
  page.on('pageerror', (error) => pageErrors.push(error.message));
  const cases = [[desktopHostPageGuest, 'a headless desktop hosts, a page joins its code'],
                 [pageHostDesktopGuest, 'a page hosts, a headless desktop joins its code']];
  for (const [play, what] of cases) {
    const updates = await play(page, server.url);
    console.log(`ok   ${what}: ${updates} world updates, the same on both machines and in ` +
                'the replay');
    await page.goto('about:blank');
  }
  assert.deepEqual(pageErrors, []);
} finally {
  if (browser) await closeBrowser(browser);
  await server.stop();
}
