// The browser version in headless Chromium: the start screen, the title and
// the set-up menu match the headless runner's screenshots pixel for pixel; a
// first run measures the speed; a mode-4 battle takes "-" and Esc; after a
// reload the game starts without the measurement and with the saved pace; two
// fake gamepads play a battle; ?key-places takes the battle's keys by place.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { fakeGamepads, installFakeGamepads, launchBrowser, padButton, pageChecks, readTrace,
         serveSite, waitFor } from './browser_support.mjs';

const { values: args } = parseArgs({
  options: {
    binary: { type: 'string' },
    web: { type: 'string' },
    chromium: { type: 'string' },
    site: { type: 'string' },
  },
});

const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'bkt-browser-test-'));

// The same screens from the headless runner: a first run (BKTSav.dat holds 0).
function headlessScreens() {
  const dir = path.join(temp, 'headless');
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'BKTSav.dat'), '0\r\n');
  const script = 'wait 200ms shot start.png "y" enter wait 5s shot title.png ' +
                 'enter wait 1s shot menu.png';
  try {
    execFileSync(args.binary, ['--headless', '--seed', '1', '--keys', script,
                               '--trace', 'trace.jsonl'], { cwd: dir, stdio: 'pipe' });
  } catch (error) {
    // Exit code 3: the script ended while the menu waited, as planned.
    if (error.status !== 3) throw error;
  }
  const png = (name) => fs.readFileSync(path.join(dir, name)).toString('base64');
  return {
    start: png('start.png'),
    title: png('title.png'),
    menu: png('menu.png'),
    trace: readTrace(fs.readFileSync(path.join(dir, 'trace.jsonl'), 'utf8')),
  };
}

const failures = [];
async function check(what, body) {
  try {
    await body();
    console.log(`ok   ${what}`);
  } catch (error) {
    failures.push(what);
    console.log(`FAIL ${what}\n     ${error.message.split('\n').join('\n     ')}`);
  }
}

const expected = headlessScreens();
const calibrated = expected.trace.find((e) => e.event === 'calibrated');
assert.ok(calibrated, 'the headless first run calibrates');

const server = await serveSite(args.web);
const browser = await launchBrowser(args.chromium, path.join(temp, 'profile'));
try {
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.setViewport({ width: 1280, height: 960 });
  const on = pageChecks(page);

  await page.goto(`${server.url}?trace`, { waitUntil: 'load' });
  let pace = null;  // what the first run measured

  await check('the start text screen matches the headless runner', async () => {
    await on.screenMatches(expected.start, '640x400');
  });

  await page.keyboard.type('y');
  await page.keyboard.press('Enter');

  await check('a browser that never played measures the speed, as the headless run', async () => {
    const trace = await waitFor(async () => {
      const t = await on.trace();
      return t.some((e) => e.event === 'stage' && e.name === 'title_screen') && t;
    }, 'the title stage');
    const read = trace.find((e) => e.event === 'settings' && e.op === 'read');
    assert.equal(read.pace, 0);
    const measured = trace.find((e) => e.event === 'calibrated');
    // The measurement lasts from its start to the 18th clock tick after it, so
    // where between two ticks it starts (when Enter came) moves the count by
    // up to one tick's worth, in the browser as in the headless run.
    const perTick = calibrated.count / 18;
    assert.ok(Math.abs(measured.count - calibrated.count) <= perTick + 1,
              `count ${measured.count}, headless ${calibrated.count}`);
    assert.equal(Math.fround(measured.pace), Math.fround(measured.count * Math.fround(0.9)));
    pace = measured.pace;
  });

  await check('the title screen matches the headless runner', async () => {
    await on.screenMatches(expected.title, '640x480');
  });

  await check('with sound on, the title tune goes to Web Audio', async () => {
    await waitFor(async () => (await on.soundBlocks()) > 0, 'sound');
  });

  await check('the canvas is the mode\'s own size, scaled to fill the page at 4:3', async () => {
    const cases = [
      // viewport, expected CSS size of the 640x480 picture
      [1280, 960, '1280x960'],  // twice, every pixel 2x2
      [1300, 1000, '1280x960'], // the whole multiple loses little: taken
      [1000, 700, '933x699'],   // a whole multiple would lose much: the page is filled
      [700, 1000, '640x480'],   // once, with bars all round
      [600, 1000, '600x450'],   // smaller than the canvas: bars above and below
    ];
    for (const [width, height, css] of cases) {
      await page.setViewport({ width, height });
      await on.cssSizeBecomes(css, `viewport ${width}x${height}`);
    }
    await page.setViewport({ width: 1280, height: 960 });
    await on.cssSizeBecomes('1280x960', 'the viewport back at 1280x960');
    assert.equal(await on.canvasSize(), '640x480');
  });

  await page.keyboard.press('Enter');
  await check('the set-up menu matches the headless runner', async () => {
    await on.screenMatches(expected.menu, '320x200');
    await on.cssSizeBecomes('1280x960', 'the menu at four times its size');
  });

  await check('a mode-4 battle pauses while hidden, takes "-" and Esc saves the slower pace', async () => {
    // Up from mode 1 wraps to mode 4; Enter starts it, one more Enter the battle.
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await on.trace()).filter((e) => e.event === 'world_update')
      .length >= 10, 'world updates');
    // Another tab in front hides this one: the battle stands still, then goes on.
    const updateCount = async () =>
      (await on.trace()).filter((e) => e.event === 'world_update').length;
    const other = await browser.newPage();
    await other.bringToFront();
    await waitFor(() => page.evaluate(() => document.hidden), 'the tab hidden');
    await new Promise((resolve) => setTimeout(resolve, 200));  // the game's next look
    const whileHidden = await updateCount();
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(await updateCount(), whileHidden, 'no world updates while hidden');
    await page.bringToFront();
    await other.close();
    await waitFor(async () => (await updateCount()) > whileHidden + 5, 'the battle going on');
    const updates = (await on.trace()).filter((e) => e.event === 'world_update');
    // It goes on from where it stood rather than racing through the missed time.
    const gap = updates[whileHidden].t - updates[whileHidden - 1].t;
    assert.ok(gap < 0.5, `virtual time jumped ${gap} s over the hidden time`);
    await page.keyboard.type('-');
    const slower = await waitFor(async () => (await on.trace()).find(
      (e) => e.event === 'world_update' && e.pace !== pace), 'a world update at the new pace');
    assert.equal(slower.match_mode, 4);
    assert.equal(Math.fround(slower.pace), Math.fround(Math.fround(pace) + 1));
    await page.keyboard.press('Escape');
    const trace = await waitFor(async () => {
      const t = await on.trace();
      return t.some((e) => e.event === 'end') && t;
    }, 'the end of the program');
    const written = trace.find((e) => e.event === 'settings' && e.op === 'write');
    assert.equal(Math.fround(written.pace), Math.fround(Math.fround(pace) + 1));
    assert.equal(trace.find((e) => e.event === 'end').code, 0);
    // The page says the game has ended once the last picture is up.
    const endCode = await waitFor(async () => {
      const code = await on.endCode();
      return code !== null && { code };
    }, 'the page to show the end');
    assert.equal(endCode.code, 0);
  });

  await check('after a reload the game starts with the saved pace, without measuring', async () => {
    await page.reload({ waitUntil: 'load' });
    await on.screenMatches(expected.start, '640x400');
    await page.keyboard.type('n');  // this time without sound
    await page.keyboard.press('Enter');
    await on.screenMatches(expected.title, '640x480');
    const trace = await on.trace();
    const read = trace.find((e) => e.event === 'settings' && e.op === 'read');
    // The file holds the pace with 7 significant digits, so the game reads
    // back the single nearest to that text, not always the very value saved.
    const savedText = Math.fround(Math.fround(pace) + 1).toPrecision(7);
    assert.equal(Math.fround(read.pace), Math.fround(Number(savedText)));
    assert.ok(!trace.some((e) => e.event === 'calibrated'), 'no speed measurement');
    assert.deepEqual(await on.sizes(), ['640x400', '640x480'], 'never the measurement screen');
    assert.equal(await on.soundBlocks(), 0, 'sound off: nothing played');
  });

  await check('F11 switches the page to full screen and back', async () => {
    await page.keyboard.press('F11');
    await waitFor(() => page.evaluate(() => document.fullscreenElement !== null), 'full screen');
    await page.keyboard.press('F11');
    await waitFor(() => page.evaluate(() => document.fullscreenElement === null), 'a window');
  });

  await check('two gamepads answer, pass the menu, move, fire, repeat, leave and join', async () => {
    const padPage = await browser.newPage();
    padPage.on('pageerror', (error) => pageErrors.push(error.message));
    await installFakeGamepads(padPage);
    await padPage.goto(`${server.url}?trace`, { waitUntil: 'load' });
    const padOn = pageChecks(padPage);
    const pads = fakeGamepads(padPage);
    const stageReached = (name) => waitFor(async () => (await padOn.trace())
      .some((e) => e.event === 'stage' && e.name === name), `the ${name} stage`);
    const battleKeys = async () => {
      const trace = await padOn.trace();
      const start = trace.findIndex((e) => e.event === 'stage' && e.name === 'frame_loop');
      return start < 0 ? [] : trace.slice(start).filter((e) => e.event === 'key').map((e) => e.key);
    };
    await waitFor(async () => (await padOn.sizes()).length > 0, 'the start screen');
    await pads.set(0, []);
    await pads.set(1, []);
    await pads.tap(0, padButton.b);      // "n": no sound
    await pads.tap(1, padButton.start);  // Enter
    await stageReached('title_screen');
    await pads.tap(1, padButton.start);
    await stageReached('setup_menu');
    await pads.tap(1, padButton.a);  // the left arrow: 1 kill to win becomes 99
    await pads.tap(0, padButton.start);
    await stageReached('battle_setup');
    await pads.tap(0, padButton.start);
    await stageReached('frame_loop');
    await pads.tap(0, padButton.up);
    await pads.tap(1, padButton.a);
    await pads.set(0, [], 30000);  // the stick down
    await new Promise((resolve) => setTimeout(resolve, 120));
    await pads.set(0, [], 0);
    let keysSoFar = [];
    await waitFor(async () => (keysSoFar = await battleKeys()).join(' ') === '1 left q',
                  'keys 1 left q').catch((error) => {
      throw new Error(`${error.message}: the battle's keys were ${keysSoFar.join(' ')}`);
    });
    await pads.set(0, [padButton.a]);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await pads.set(0, []);
    await new Promise((resolve) => setTimeout(resolve, 200));
    const held = (await battleKeys()).filter((key) => key === 'w').length;
    assert.ok(held >= 8, `A held for 1.5 s gave ${held} keys (want its press and 7 repeats)`);
    await pads.unplug(0);
    await pads.set(2, []);
    await pads.tap(2, padButton.down);
    await waitFor(async () => (await battleKeys()).slice(-1)[0] === 'q',
                  'the pad plugged in again playing 1P');
    await pads.tap(1, padButton.back);
    await pads.set(2, [padButton.back, padButton.start]);
    const trace = await waitFor(async () => {
      const t = await padOn.trace();
      return t.some((e) => e.event === 'end') && t;
    }, 'the end after Back+Start');
    assert.equal(trace.find((e) => e.event === 'end').code, 0);
    const keys = await battleKeys();
    assert.equal(keys.filter((key) => key === 'esc').length, 1, `keys: ${keys.join(' ')}`);
    const actions = trace.filter((e) => e.event === 'action')
      .map((e) => `${e.fighter}${e.kind}`);
    for (const action of ['1up', '2fire', '1down', '1fire']) {
      assert.ok(actions.includes(action), `no action ${action}: ${actions.join(' ')}`);
    }
    assert.ok(!trace.some((e) => e.event === 'tone'), 'B\'s "n" did not turn the sound off');
    await padPage.close();
  });

  await check('with ?key-places the battle takes the keys by their place', async () => {
    const placesPage = await browser.newPage();
    placesPage.on('pageerror', (error) => pageErrors.push(error.message));
    await placesPage.goto(`${server.url}?trace&key-places`, { waitUntil: 'load' });
    const placesOn = pageChecks(placesPage);
    await waitFor(async () => (await placesOn.sizes()).length > 0, 'the start screen');
    // An AZERTY keyboard: the key at US q's place types "a", at US w's "z".
    const azerty = (key, code) => placesPage.evaluate((k, c) => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: k, code: c }));
    }, key, code);
    await placesPage.keyboard.type('n');
    await placesPage.keyboard.press('Enter');
    await waitFor(async () => (await placesOn.trace()).some(
      (e) => e.event === 'stage' && e.name === 'title_screen'), 'the title');
    await placesPage.keyboard.press('Enter');
    await placesPage.keyboard.press('ArrowLeft');  // 99 kills: no hit ends the match
    await placesPage.keyboard.press('Enter');
    await placesPage.keyboard.press('Enter');
    await waitFor(async () => (await placesOn.trace()).some(
      (e) => e.event === 'stage' && e.name === 'frame_loop'), 'the battle');
    await azerty('&', 'Digit1');
    await azerty('a', 'KeyQ');
    await azerty('z', 'KeyW');
    await azerty('q', 'KeyA');  // "q" typed elsewhere is no battle key by place
    await placesPage.keyboard.press('Escape');
    const trace = await waitFor(async () => {
      const t = await placesOn.trace();
      return t.some((e) => e.event === 'end') && t;
    }, 'the end');
    const start = trace.findIndex((e) => e.event === 'stage' && e.name === 'frame_loop');
    const keys = trace.slice(start).filter((e) => e.event === 'key').map((e) => e.key);
    assert.deepEqual(keys, ['1', 'q', 'w', 'esc']);
    // Two actions a bounce: the fire may find none left.
    const actions = trace.filter((e) => e.event === 'action' && e.fighter === 1)
      .map((e) => e.kind);
    assert.deepEqual(actions.slice(0, 2), ['up', 'down']);
    await placesPage.close();
  });

  await check('the page raised no errors', async () => {
    assert.deepEqual(pageErrors, []);
  });
} finally {
  await browser.close();
  server.stop();
  fs.rmSync(temp, { recursive: true, force: true });
}

if (failures.length > 0) {
  console.log(`${failures.length} check(s) failed`);
  process.exit(1);
}
console.log('all browser checks passed');
