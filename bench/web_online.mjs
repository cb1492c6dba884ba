// Measures an online match between two pages; see web_online.sh.
import path from 'node:path';
import { parseArgs } from 'node:util';

import { withTwoMachines } from '../tests/browser/netns_browsers.mjs';
import { hostAndJoin, intoModeFourBattle, online } from '../tests/browser/online_match_steps.mjs';
import { cpuShare, formatShare } from './chromium_cpu.mjs';

const { values: args } = parseArgs({
  options: {
    web: { type: 'string' },
    chromium: { type: 'string' },
    work: { type: 'string' },
    link: { type: 'string' },
    seconds: { type: 'string', default: '10' },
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
// What the data channels' transports sent and received so far, headers and all.
const transportBytes = (page) => page.evaluate(() => window.bktStatus.online.readTransportBytes());

await withTwoMachines({ chromium: args.chromium, machines, serverCommand,
                        workDir: path.resolve(args.work) },
                      async ({ hostPage, guestPage, url }) => {
  const pages = [hostPage, guestPage];
  for (const page of pages) await page.setViewport({ width: 1280, height: 960 });
  await hostAndJoin(hostPage, guestPage, url);
  await intoModeFourBattle(hostPage, guestPage);
  console.log(`link: ${args.link}`);
  // What each page did: every nap, short turn, wait for a key and wait for
  // the network is a wake-up of the page.
  const counts = (page) => page.evaluate(() => {
    const s = window.bktStatus;
    return { naps: s.naps, yields: s.yields, waits: s.waits, pictures: s.pictures,
             netWaits: s.online.waits, sent: s.online.messagesSent,
             received: s.online.messagesReceived };
  });
  for (const stretch of ['first', 'next']) {
    const countsBefore = await Promise.all(pages.map(counts));
    const bytesBefore = await Promise.all(pages.map(transportBytes));
    const start = performance.now();
    const shares = await Promise.all(pages.map((page) => cpuShare(page.browser(), seconds)));
    const bytesAfter = await Promise.all(pages.map(transportBytes));
    const countsAfter = await Promise.all(pages.map(counts));
    const elapsedS = (performance.now() - start) / 1000;
    for (const [i, name] of ['host', 'guest'].entries()) {
      const sent = (bytesAfter[i].sent - bytesBefore[i].sent) / elapsedS;
      const received = (bytesAfter[i].received - bytesBefore[i].received) / elapsedS;
      console.log(`mode-4 online battle, ${stretch} ${seconds} s, ${name}'s page: ` +
                  `${formatShare(shares[i])} of one core (goal: renderer at most 12 %); ` +
                  `sent ${sent.toFixed(0)} bytes/s, received ${received.toFixed(0)} bytes/s ` +
                  '(the data channels\' UDP payload: DTLS, SCTP and the messages)');
      const rate = (field) => ((countsAfter[i][field] - countsBefore[i][field]) / elapsedS)
        .toFixed(1);
      console.log(`  a second: ${rate('naps')} naps, ${rate('yields')} short turns, ` +
                  `${rate('waits')} waits for a key, ${rate('netWaits')} waits for the network, ` +
                  `${rate('pictures')} pictures, ${rate('sent')} messages sent, ` +
                  `${rate('received')} received`);
    }
  }
  for (const page of pages) {
    if ((await online(page)).endCode !== null) {
      throw new Error('the match ended during the battle: the figures above are not a battle\'s');
    }
  }
});
