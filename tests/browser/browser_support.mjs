// What the browser test and the browser benchmark share: the server, the
// browser, waiting, and reading the page.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import process from 'node:process';

// puppeteer-core lives in the build tree (BKT_BROWSER_DRIVER), not beside the sources.
const driverRequire = createRequire(path.resolve(process.env.BKT_BROWSER_DRIVER, 'package.json'));
const puppeteer = driverRequire('puppeteer-core');

export function readTrace(text) {
  return text.split('\n').filter((line) => line.length > 0).map((line) => JSON.parse(line));
}

// Polls `probe` until it gives something truthy; fails after `limit_ms` (a
// guard against a hang, not a measurement).
// A list of named checks: each runs, says "ok" or "FAIL" with why, and the
// run goes on; finish() says how many failed and ends the process with 1 if any.
export function checkList() {
  const failures = [];
  return {
    check: async (what, body) => {
      try {
        await body();
        console.log(`ok   ${what}`);
      } catch (error) {
        failures.push(what);
        console.log(`FAIL ${what}\n     ${error.message.split('\n').join('\n     ')}`);
      }
    },
    finish: (allPassed) => {
      if (failures.length > 0) {
        console.log(`${failures.length} check(s) failed`);
        process.exit(1);
      }
      console.log(allPassed);
    },
  };
}

export async function waitFor(probe, what, limitMs = 20000) {
  const until = Date.now() + limitMs;
  let lastError = null;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      // The page may be between two documents (a reload): ask again.
      lastError = error;
    }
    if (Date.now() > until) {
      throw new Error(`gave up waiting for ${what}` + (lastError ? ` (${lastError.message})` : ''));
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The port a server says it listens on ("port N" on its output); fails when
// it ends first or says nothing within `limitMs`.
export async function portSaidBy(server, limitMs = 30000) {
  let output = '';
  let timer = null;
  try {
    return await new Promise((resolve, reject) => {
      const look = (chunk) => {
        output += chunk;
        const match = output.match(/port (\d+)/);
        if (match) resolve(Number(match[1]));
      };
      server.stdout.on('data', look);
      server.stderr.on('data', look);
      server.on('error', reject);
      server.on('exit', (code) => reject(new Error(`the server ended (${code}): ${output}`)));
      timer = setTimeout(() => reject(new Error(`the server never said its port: ${output}`)),
                         limitMs);
    });
  } finally {
    clearTimeout(timer);
  }
}

// ./web serve on a free port; resolves once it listens.
export async function serveSite(webScript) {
  const server = spawn(webScript, ['serve', '--port', '0'], {
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,  // its own process group, so stop() ends the server and its shell
  });
  const port = await portSaidBy(server);
  return {
    url: `http://127.0.0.1:${port}/`,
    stop: () => {
      try {
        process.kill(-server.pid, 'SIGTERM');
      } catch {
        // already gone
      }
    },
  };
}

// Chromium's switches for every test browser: headless, nothing fetched on its
// own, the sandbox off only as root (where Chromium refuses to start with it),
// WebGL in software (SwiftShader), which Chromium gives without a GPU only when asked.
export function chromiumArgs() {
  const args = ['--headless', '--disable-gpu', '--enable-unsafe-swiftshader', '--disable-quic',
                '--no-first-run',
                '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--force-color-profile=srgb',
                '--autoplay-policy=user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return args;
}

export { puppeteer };

// `moreArgs`: Chromium's flags beyond the usual ones (--disable-webgl, say).
export async function launchBrowser(chromium, profileDir, moreArgs = []) {
  return puppeteer.launch({ executablePath: chromium, headless: true,
                            args: [...chromiumArgs(), ...moreArgs], userDataDir: profileDir });
}

// Questions to the page about its canvas and the game's state.
export function pageChecks(page) {
  const status = (field) => page.evaluate((f) => window.bktStatus && window.bktStatus[f], field);
  const checks = {
    trace: async () => (await status('trace') || []).map((line) => JSON.parse(line)),
    sizes: () => status('sizes'),
    endCode: () => status('endCode'),
    soundBlocks: () => status('soundBlocks'),
    canvasSize: () => page.evaluate(() => {
      const c = document.getElementById('screen');
      return `${c.width}x${c.height}`;
    }),
    // The size the page shows the picture at.
    cssSize: () => page.evaluate(() => {
      const r = document.getElementById('view').getBoundingClientRect();
      return `${Math.round(r.width)}x${Math.round(r.height)}`;
    }),
    // The page lays the canvas out again after a resize.
    cssSizeBecomes: async (css, what) => {
      let last = null;
      try {
        await waitFor(async () => (last = await checks.cssSize()) === css, what, 5000);
      } catch {
        throw new Error(`${what}: the canvas is shown at ${last}, expected ${css}`);
      }
    },
    // How many pixels of the game's picture, as the page holds it, differ
    // from the PNG (-1: other size).
    differingPixels: (pngBase64) => page.evaluate(async (png) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const screen = document.getElementById('screen');
      if (screen.width !== image.width || screen.height !== image.height) return -1;
      const scratch = document.createElement('canvas');
      scratch.width = image.width;
      scratch.height = image.height;
      const context = scratch.getContext('2d');
      context.drawImage(image, 0, 0);
      const want = context.getImageData(0, 0, image.width, image.height).data;
      const got = window.bktPicture();
      let differing = 0;
      for (let i = 0; i < want.length; i += 4) {
        if (want[i] !== got[i] || want[i + 1] !== got[i + 1] || want[i + 2] !== got[i + 2] ||
            got[i + 3] !== 255) differing++;
      }
      return differing;
    }, pngBase64),
    // Waits until the canvas shows exactly the PNG's pixels.
    screenMatches: async (pngBase64, size) => {
      let last = null;
      try {
        await waitFor(async () => {
          last = [await checks.canvasSize(), await checks.differingPixels(pngBase64)];
          return last[1] === 0;
        }, 'the screen');
      } catch (error) {
        throw new Error(`the canvas (${last && last[0]}, expected ${size}) differs in ` +
                        `${last && last[1]} pixels`);
      }
    },
  };
  return checks;
}

// Gamepads without hardware: navigator.getGamepads is replaced before the
// page's own scripts run, and the pads it returns are set from the test.
// The page then polls them only after a gamepadconnected event, as a real
// one would send.
export async function installFakeGamepads(page) {
  await page.evaluateOnNewDocument(() => {
    const pads = [null, null, null, null];
    const standardButtons = 17;
    navigator.getGamepads = () => pads.slice();
    window.bktFakeGamepads = {
      // pressed: the standard mapping's button numbers held; vertical: axis 1.
      set(index, pressed, vertical = 0) {
        const connecting = pads[index] === null;
        const buttons = [];
        for (let i = 0; i < standardButtons; i++) {
          const down = pressed.includes(i);
          buttons.push({ pressed: down, touched: down, value: down ? 1 : 0 });
        }
        pads[index] = { index, id: 'fake gamepad', connected: true, mapping: 'standard',
                        timestamp: performance.now(), buttons, axes: [0, vertical, 0, 0] };
        if (connecting) window.dispatchEvent(new Event('gamepadconnected'));
      },
      unplug(index) {
        pads[index] = null;
        window.dispatchEvent(new Event('gamepaddisconnected'));
      },
    };
  });
}

// Standard-mapping button numbers.
export const padButton = { a: 0, b: 1, y: 3, back: 8, start: 9, up: 12, down: 13 };

export function fakeGamepads(page) {
  const set = (index, pressed, vertical = 0) => page.evaluate(
    (i, p, v) => window.bktFakeGamepads.set(i, p, v), index, pressed, vertical);
  return {
    set,
    unplug: (index) => page.evaluate((i) => window.bktFakeGamepads.unplug(i), index),
    // A short press and its release.
    tap: async (index, button) => {
      await set(index, [button]);
      await new Promise((resolve) => setTimeout(resolve, 120));
      await set(index, []);
      await new Promise((resolve) => setTimeout(resolve, 120));
    },
  };
}
