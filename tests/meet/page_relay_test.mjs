// Two pages on one machine whose browser gathers no address of its own on
// loopback: they reach each other only through the meeting point's relay,
// with the ICE servers and credentials the server handed them, and each
// page says it is relayed (online_browser_test.mjs sees two pages say direct).
// Usage: node page_relay_test.mjs --chromium PATH --site FOLDER --work DIR
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import process from 'node:process';
import { parseArgs } from 'node:util';

import { launchBrowser, portSaidBy, waitFor } from '../browser/browser_support.mjs';

const { values: args } = parseArgs({
  options: { chromium: { type: 'string' }, site: { type: 'string' }, work: { type: 'string' } },
});
const server = spawn('/usr/bin/python3', [
  path.resolve(import.meta.dirname, '../../scripts/web_server.py'), args.site, '0',
  'page_relay_test', '127.0.0.1', '--relay', '--relay-port', '0', '--relay-allow-loopback',
], { stdio: ['ignore', 'pipe', 'pipe'], detached: true,
     env: { ...process.env, PYTHONDONTWRITEBYTECODE: '1' } });
const online = (page) => page.evaluate(() => {
  const status = window.bktStatus && window.bktStatus.online;
  return status && { code: status.code, path: status.path, paths: status.paths };
});

let browser = null;
try {
  const port = await portSaidBy(server);
  const url = `http://127.0.0.1:${port}/`;
  browser = await launchBrowser(args.chromium, path.join(args.work, 'profile'));
  const host = await browser.newPage();
  const guest = await browser.newPage();
  await host.goto(`${url}?host=2`, { waitUntil: 'load' });
  const code = await waitFor(async () => (await online(host))?.code, 'the host\'s code');
  // Relayed candidates only: the server's TURN, as for machines behind routers
  // that give no direct path.
  await guest.evaluateOnNewDocument(() => {
    const Connection = window.RTCPeerConnection;
    window.RTCPeerConnection = class extends Connection {
      constructor(configuration) { super({ ...configuration, iceTransportPolicy: 'relay' }); }
    };
  });
  await guest.goto(`${url}?join=${code}`, { waitUntil: 'load' });
  for (const [page, peer, what] of [[guest, 0, 'the guest'], [host, 1, 'the host']]) {
    const seen = await waitFor(async () => {
      const status = await online(page);
      return status && status.paths[peer] && status;
    }, `${what} knowing its path`, 15000);
    assert.equal(seen.paths[peer], 'relayed', `${what}'s path to peer ${peer}`);
    assert.equal(seen.path, 'relayed', `${what}'s path`);
  }
  console.log('ok   two pages with no direct path open their channels through the relay, '
              + 'and both say relayed');
} finally {
  if (browser) await browser.close();
  // The server stops its coturn and removes its folder before it ends.
  let timer = null;
  const ended = new Promise((resolve) => {
    if (server.exitCode !== null) resolve();
    server.on('exit', resolve);
    timer = setTimeout(resolve, 10000);
  });
  try {
    process.kill(-server.pid, 'SIGTERM');
  } catch {
    // already gone
  }
  await ended;
  clearTimeout(timer);
}
