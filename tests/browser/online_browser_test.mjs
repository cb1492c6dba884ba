// Online play between two browsers on two machines (network namespaces made
// by online_browser_test.sh). For now the link itself: both pages load from
// the server on the first machine, and a WebRTC data channel between them
// carries a message each way, its offer, answer and ICE candidates handed
// across by the test.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { withTwoMachines } from './netns_browsers.mjs';

const { values: args } = parseArgs({
  options: {
    binary: { type: 'string' },  // the native runner, to replay what a browser recorded
    chromium: { type: 'string' },
    'namespace-a': { type: 'string' },
    'namespace-b': { type: 'string' },
    'address-a': { type: 'string' },
    'address-b': { type: 'string' },
    work: { type: 'string' },
    link: { type: 'string' },
  },
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The ICE candidate's address: a plain address, or an mDNS name (.local).
const candidateAddress = (candidate) => candidate.candidate.split(' ')[4];

// Opens a data channel from hostPage to guestPage and sends a message each
// way. The offer, the answer and the ICE candidates (as each page finds them)
// go across through the test, as a signalling server would carry them.
async function dataChannelSmokeCheck(hostPage, guestPage, { hostAddress, guestAddress }) {
  const setUp = (page, offering) => page.evaluate((offers) => {
    // No STUN or TURN server: the machines share a network, host candidates do.
    const connection = new RTCPeerConnection();
    const link = { connection, outgoing: [], received: [], channel: null };
    window.smokeLink = link;
    connection.onicecandidate = (event) => {
      if (event.candidate) link.outgoing.push(event.candidate.toJSON());
    };
    const take = (channel) => {
      link.channel = channel;
      channel.onmessage = (message) => link.received.push(message.data);
    };
    if (offers) take(connection.createDataChannel('smoke'));
    else connection.ondatachannel = (event) => take(event.channel);
  }, offering);
  await setUp(hostPage, true);
  await setUp(guestPage, false);

  const offer = await hostPage.evaluate(async () => {
    const { connection } = window.smokeLink;
    await connection.setLocalDescription();
    return connection.localDescription.toJSON();
  });
  const answer = await guestPage.evaluate(async (description) => {
    const { connection } = window.smokeLink;
    await connection.setRemoteDescription(description);
    await connection.setLocalDescription();
    return connection.localDescription.toJSON();
  }, offer);
  await hostPage.evaluate((description) =>
    window.smokeLink.connection.setRemoteDescription(description), answer);

  const takeOutgoing = (page) => page.evaluate(() => window.smokeLink.outgoing.splice(0));
  const deliver = (page, candidates) => page.evaluate(async (list) => {
    for (const candidate of list) await window.smokeLink.connection.addIceCandidate(candidate);
  }, candidates);
  const state = (page) => page.evaluate(() => ({
    channel: window.smokeLink.channel ? window.smokeLink.channel.readyState : 'none',
    connection: window.smokeLink.connection.connectionState,
  }));
  const sent = { host: [], guest: [] };
  const until = Date.now() + 30000;
  for (;;) {
    const fromHost = await takeOutgoing(hostPage);
    const fromGuest = await takeOutgoing(guestPage);
    await deliver(guestPage, fromHost);
    await deliver(hostPage, fromGuest);
    sent.host.push(...fromHost);
    sent.guest.push(...fromGuest);
    const states = [await state(hostPage), await state(guestPage)];
    if (states.every((s) => s.channel === 'open')) break;
    if (states.some((s) => s.connection === 'failed') || Date.now() > until) {
      throw new Error(`the data channel did not open: host ${JSON.stringify(states[0])}, ` +
                      `guest ${JSON.stringify(states[1])}, candidates ` +
                      JSON.stringify(sent));
    }
    await sleep(50);
  }
  // The other machine knows no mDNS names: each side's candidates must
  // include its plain address and no .local name.
  for (const [side, address] of [['host', hostAddress], ['guest', guestAddress]]) {
    const addresses = sent[side].map(candidateAddress);
    assert.ok(addresses.includes(address), `${side}'s candidates: ${addresses}`);
    assert.ok(!addresses.some((a) => a.endsWith('.local')), `${side}'s candidates: ${addresses}`);
  }

  await hostPage.evaluate(() => window.smokeLink.channel.send('from the host'));
  await guestPage.evaluate(() => window.smokeLink.channel.send('from the guest'));
  const received = (page) => page.evaluate(() => window.smokeLink.received);
  const receivedBy = { host: [], guest: [] };
  const messagesUntil = Date.now() + 20000;
  while (receivedBy.host.length === 0 || receivedBy.guest.length === 0) {
    if (Date.now() > messagesUntil) break;
    await sleep(50);
    receivedBy.host = await received(hostPage);
    receivedBy.guest = await received(guestPage);
  }
  assert.deepEqual(receivedBy, { host: ['from the guest'], guest: ['from the host'] });
  await hostPage.evaluate(() => window.smokeLink.connection.close());
  await guestPage.evaluate(() => window.smokeLink.connection.close());
}

// Both pages load this from the first machine's server.
function writeSmokeSite(dir) {
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'index.html'),
                   '<!doctype html>\n<title>link check</title>\n<p>link check</p>\n');
}

const site = path.join(args.work, 'site');
writeSmokeSite(site);
const machines = [{ namespace: args['namespace-a'], address: args['address-a'] },
                  { namespace: args['namespace-b'], address: args['address-b'] }];
// Debian's Python (a pyenv one may come first on PATH), unbuffered so that
// its "port N" comes at once.
const serverCommand = ['/usr/bin/python3', '-u', '-m', 'http.server', '--bind',
                       machines[0].address, '--directory', site, '0'];
await withTwoMachines({ chromium: args.chromium, machines, serverCommand, workDir: args.work },
                      async ({ hostPage, guestPage, pageErrors }) => {
  await dataChannelSmokeCheck(hostPage, guestPage,
                              { hostAddress: machines[0].address,
                                guestAddress: machines[1].address });
  assert.deepEqual(pageErrors, []);
});
console.log(`ok   ${args.link} link: a WebRTC data channel between the two machines' browsers ` +
            'carries a message each way');
