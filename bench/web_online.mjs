// Measures an online match between two or three pages; see web_online.sh.
import path from 'node:path';
import { parseArgs } from 'node:util';

import { waitFor } from '../tests/browser/browser_support.mjs';
import { closeBrowser, launchBrowserInNamespace, withTwoMachines }
  from '../tests/browser/netns_browsers.mjs';
import { gameClock, gameShare, hostAndJoin, intoModeFourBattle, online, sizes, worldUpdates }
  from '../tests/browser/online_match_steps.mjs';
import { cpuShare, formatShare } from './chromium_cpu.mjs';

const { values: args } = parseArgs({
  options: {
    web: { type: 'string' },
    chromium: { type: 'string' },
    work: { type: 'string' },
    link: { type: 'string' },
    seconds: { type: 'string', default: '10' },
    pages: { type: 'string', default: '2' },
    'namespace-a': { type: 'string' },
    'namespace-b': { type: 'string' },
    'address-a': { type: 'string' },
    'address-b': { type: 'string' },
  },
});

const machines = [{ namespace: args['namespace-a'], address: args['address-a'] },
                  { namespace: args['namespace-b'], address: args['address-b'] }];
const serverCommand = [args.web, 'serve', '--address', machines[0].address, '--port', '0'];
const seconds = Number(args.seconds);
const guests = Number(args.pages) - 1;
// A single game beside the match, in a browser of its own on the host's
// machine, measured in the same stretches: what an online page costs more.
async function singlePage(url) {
  const browser = await launchBrowserInNamespace({
    chromium: args.chromium, namespace: machines[0].namespace, scratchDir: path.resolve(args.work),
    profileDir: path.join(path.resolve(args.work), 'profile-single') });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 960 });
    await page.goto(`${url}?trace`, { waitUntil: 'load' });
    await page.keyboard.type('n');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await sizes(page)).endsWith('640x480'), 'the single page\'s title',
                  60000);
    await page.keyboard.press('Enter');
    await waitFor(async () => (await sizes(page)).endsWith('640x480 320x200'),
                  'the single page\'s set-up menu');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await worldUpdates(page)) > 20, 'the single page\'s battle');
    return page;
  } catch (error) {
    await closeBrowser(browser);
    throw error;
  }
}

// The pages' own round trip while the match runs, over a data channel of the
// benchmark's own between the host's page and the first guest's (signalled
// through the benchmark): what a horizon's way from game to game costs
// beyond the link, on a machine this busy. Resolves to sorted milliseconds.
async function sideRoundTripsMs(hostPage, guestPage, seconds) {
  const setUp = (page, offering) => page.evaluate((offers) => {
    const connection = new RTCPeerConnection();
    const link = { connection, outgoing: [], roundTripsMs: [], channel: null };
    window.benchLink = link;
    connection.onicecandidate = (event) => {
      if (event.candidate) link.outgoing.push(event.candidate.toJSON());
    };
    const take = (channel) => {
      link.channel = channel;
      channel.onmessage = (message) => {
        const sent = JSON.parse(message.data);
        if (sent.back) link.roundTripsMs.push(performance.timeOrigin + performance.now() - sent.t);
        else channel.send(JSON.stringify({ t: sent.t, back: true }));
      };
    };
    if (offers) take(connection.createDataChannel('bench', { ordered: false, maxRetransmits: 0 }));
    else connection.ondatachannel = (event) => take(event.channel);
  }, offering);
  await setUp(hostPage, true);
  await setUp(guestPage, false);
  const offer = await hostPage.evaluate(async () => {
    await window.benchLink.connection.setLocalDescription();
    return window.benchLink.connection.localDescription.toJSON();
  });
  const answer = await guestPage.evaluate(async (description) => {
    await window.benchLink.connection.setRemoteDescription(description);
    await window.benchLink.connection.setLocalDescription();
    return window.benchLink.connection.localDescription.toJSON();
  }, offer);
  await hostPage.evaluate((description) =>
    window.benchLink.connection.setRemoteDescription(description), answer);
  const open = () => hostPage.evaluate(
    () => window.benchLink.channel !== null && window.benchLink.channel.readyState === 'open');
  for (let tries = 0; tries < 100 && !(await open()); tries++) {
    for (const [from, to] of [[hostPage, guestPage], [guestPage, hostPage]]) {
      const candidates = await from.evaluate(() => window.benchLink.outgoing.splice(0));
      for (const candidate of candidates) {
        await to.evaluate((c) => window.benchLink.connection.addIceCandidate(c), candidate);
      }
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  await hostPage.evaluate(() => {
    window.benchLink.timer = setInterval(() => window.benchLink.channel.send(
      JSON.stringify({ t: performance.timeOrigin + performance.now() })), 20);
  });
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const roundTripsMs = await hostPage.evaluate(() => {
    clearInterval(window.benchLink.timer);
    window.benchLink.connection.close();
    return window.benchLink.roundTripsMs;
  });
  await guestPage.evaluate(() => window.benchLink.connection.close());
  return roundTripsMs.sort((a, b) => a - b);
}

// What the data channels' transports sent and received so far, headers and all.
const transportBytes = (page) => page.evaluate(
  () => (window.bktStatus.online.readTransportBytes ? window.bktStatus.online.readTransportBytes()
                                                    : { sent: 0, received: 0 }));

await withTwoMachines({ chromium: args.chromium, machines, serverCommand,
                        workDir: path.resolve(args.work), guests },
                      async ({ hostPage, guestPages, url }) => {
  const matchPages = [hostPage, ...guestPages];
  for (const page of matchPages) await page.setViewport({ width: 1280, height: 960 });
  await hostAndJoin(hostPage, guestPages, url);
  await intoModeFourBattle(hostPage, guestPages);
  const roundTripsMs = await sideRoundTripsMs(hostPage, guestPages[0], 3);
  const atShare = (share) => roundTripsMs[Math.floor(share * (roundTripsMs.length - 1))];
  console.log(`the pages' round trip while they play: median ${atShare(0.5).toFixed(0)} ms, ` +
              `90th percentile ${atShare(0.9).toFixed(0)} ms, ` +
              `most ${atShare(1).toFixed(0)} ms, ${roundTripsMs.length} of ${3 * 50} came back`);
  const single = await singlePage(url);
  const pages = [...matchPages, single];
  const names = ['host', ...guestPages.map((_, g) => `guest ${g + 1}`), 'single game'];
  console.log(`link: ${args.link}, ${matchPages.length} pages in the match and a single game`);
  // What each page did: every nap, short turn, wait for a key and wait for
  // the network is a wake-up of the page.
  const counts = (page) => page.evaluate(() => {
    const s = window.bktStatus;
    return { naps: s.naps, yields: s.yields, waits: s.waits, pictures: s.pictures,
             netWaits: s.online.waits || 0, sent: s.online.messagesSent || 0,
             received: s.online.messagesReceived || 0 };
  });
  // Game time against wall time: the goal is at least 99 % on a plain link,
  // 98 % on a lossy one (a page that waits for the others loses the time).
  const sayShare = (what, before, after) => console.log(`  ${what}: game time ` +
    names.map((name, i) => `${(100 * gameShare(before[i], after[i])).toFixed(1)} % (${name})`)
      .join(', ') + ` of ${(after[0].wallS - before[0].wallS).toFixed(1)} s of wall time`);
  const clocksAtStart = await Promise.all(pages.map(gameClock));
  for (const stretch of ['first', 'next']) {
    const clocksBefore = await Promise.all(pages.map(gameClock));
    const countsBefore = await Promise.all(pages.map(counts));
    const bytesBefore = await Promise.all(pages.map(transportBytes));
    const start = performance.now();
    const shares = await Promise.all(pages.map((page) => cpuShare(page.browser(), seconds)));
    const bytesAfter = await Promise.all(pages.map(transportBytes));
    const countsAfter = await Promise.all(pages.map(counts));
    const clocksAfter = await Promise.all(pages.map(gameClock));
    const elapsedS = (performance.now() - start) / 1000;
    for (const [i, name] of names.entries()) {
      const sent = (bytesAfter[i].sent - bytesBefore[i].sent) / elapsedS;
      const received = (bytesAfter[i].received - bytesBefore[i].received) / elapsedS;
      console.log(`mode-4 online battle, ${stretch} ${seconds} s, ${name}'s page: ` +
                  `${formatShare(shares[i])} of one core (goal: renderer at most one point ` +
                  'more than the single game\'s); ' +
                  `sent ${sent.toFixed(0)} bytes/s, received ${received.toFixed(0)} bytes/s ` +
                  '(the data channels\' UDP payload: DTLS, SCTP and the messages)');
      const rate = (field) => ((countsAfter[i][field] - countsBefore[i][field]) / elapsedS)
        .toFixed(1);
      console.log(`  a second: ${rate('naps')} naps, ${rate('yields')} short turns, ` +
                  `${rate('waits')} waits for a key, ${rate('netWaits')} waits for the network, ` +
                  `${rate('pictures')} pictures, ${rate('sent')} messages sent, ` +
                  `${rate('received')} received`);
    }
    sayShare(`${stretch} ${seconds} s`, clocksBefore, clocksAfter);
  }
  sayShare('both stretches', clocksAtStart, await Promise.all(pages.map(gameClock)));
  for (const page of pages) {
    if ((await online(page)).endCode !== null) {
      throw new Error('the match ended during the battle: the figures above are not a battle\'s');
    }
  }
  await closeBrowser(single.browser());
});
