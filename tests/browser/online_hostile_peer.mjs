// A guest page that speaks out of turn on its data channels, as a hostile
// player's page could, and what the host's page (and an honest guest's) does
// about it: messages larger than the game reads and floods that a hidden tab
// does not take drop that guest; its notes speak only for its own machine,
// and go when it leaves. Also the join code's forms in the address and in
// the join box. Driven by online_browser_test.mjs on the plain link.
import assert from 'node:assert/strict';

import { waitFor } from './browser_support.mjs';
import { bothReach, hostAndJoin, online } from './online_match_steps.mjs';

// The most the game reads of one message (max_message_bytes, net_messages.h)
// and of one page's note (max_page_note_bytes, page_note.h).
const maxMessageBytes = 20 * 1024;
const maxNoteBytes = 64;

// From the next page loaded on, `page` keeps the data channels that its
// connections are offered in window.testChannels, to speak on them itself.
export async function keepChannels(page) {
  await page.evaluateOnNewDocument(() => {
    const Original = window.RTCPeerConnection;
    window.testChannels = [];
    window.RTCPeerConnection = function (...settings) {
      const connection = new Original(...settings);
      connection.addEventListener('datachannel', (event) => window.testChannels.push(event.channel));
      return connection;
    };
    window.RTCPeerConnection.prototype = Original.prototype;
  });
}

// Sends on the page's latest channel `label`: `text`, or `count` messages of
// `bytes` zero bytes each, as fast as the channel takes them. Resolves to
// the number sent before the channel closed.
const sendOn = (page, label, { text = null, bytes = 0, count = 1 }) => page.evaluate(
  async (label, text, bytes, count) => {
    const channel = window.testChannels.filter((c) => c.label === label).pop();
    let sent = 0;
    for (; sent < count && channel.readyState === 'open'; sent++) {
      while (channel.readyState === 'open' && channel.bufferedAmount > 1024 * 1024) {
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
      try {
        channel.send(text !== null ? text : new Uint8Array(bytes));
      } catch {
        break;  // closed meanwhile
      }
    }
    return sent;
  }, label, text, bytes, count);

const onlineStatus = (page) => page.evaluate(() => {
  const o = window.bktStatus.online;
  return { role: o.role, code: o.code, state: o.state, hidden: o.hiddenMachines,
           dropped: o.peersDropped, notesRefused: o.notesRefused,
           panelShown: !document.getElementById('online').hidden,
           typed: document.getElementById('join-code').value, search: window.location.search };
});

// The join code in the address and in the join box: any case, with or
// without the dash or blanks, joins with the ten letters; anything else is
// said, with the join box shown, instead of a single game starting silently.
export async function joinCodeForms(page, url) {
  const codes = [
    { given: 'acdef-ghjkm', wire: 'ACDEFGHJKM' },
    { given: 'ACDEF+GHJKM', wire: 'ACDEFGHJKM' },  // "+" is a blank in an address
    { given: 'xyzuv-tRPNM', wire: 'XYZUVTRPNM' },
    { given: 'ACDEF-GHJKB', wire: null },  // B looks like 8: no code has it
    { given: 'ACDEFGHJK', wire: null },
    { given: 'ACDEFGHJKMA', wire: null },
    { given: 'ABCDE', wire: null },
  ];
  for (const { given, wire } of codes) {
    await page.goto(`${url}?join=${given}`, { waitUntil: 'load' });
    if (wire) {
      await waitFor(async () => (await onlineStatus(page)).code === wire,
                    `the page joining ${wire} for ?join=${given}`);
      assert.equal((await onlineStatus(page)).role, 'guest');
    } else {
      const seen = await waitFor(async () => {
        const status = await onlineStatus(page);
        return status.state ? status : null;
      }, `the page saying ?join=${given} is no code`);
      assert.equal(seen.state, 'That is not a valid join code.', `?join=${given}`);
      assert.ok(seen.panelShown, `the join box for ?join=${given}`);
      assert.equal(seen.typed, decodeURIComponent(given.replace(/\+/g, ' ')));
      assert.equal(seen.role, null);
    }
  }
  const typed = [
    { text: ' acdef ghjkm ', search: '?join=ACDEFGHJKM' },
    { text: 'ACDEF-GHJK', search: '' },
  ];
  for (const { text, search } of typed) {
    await page.goto(url, { waitUntil: 'load' });
    await page.type('#join-code', text);
    await page.click('#join-button');
    if (search) {
      await waitFor(async () => (await onlineStatus(page)).search === search,
                    `the join box's "${text}" opening ${search}`);
    } else {
      await waitFor(async () => (await onlineStatus(page)).state === 'That is not a valid join code.',
                    `the join box saying "${text}" is no code`);
      assert.equal((await onlineStatus(page)).search, '');
    }
  }
}

// In the lobby of a match for three: a guest that sends more than a message
// or a note may hold, or text where the game's messages go, is dropped, and
// the host's game sees it leave. The guest joins again for each case.
export async function lobbyDropsOversized(hostPage, guestPage, url) {
  await keepChannels(guestPage);
  await hostPage.goto(`${url}?host=3`, { waitUntil: 'load' });
  await waitFor(async () => /^1 of 3 machines are in/.test((await online(hostPage)).state),
                'the host\'s lobby');
  const link = await hostPage.evaluate(() => document.getElementById('online-link').href);
  const cases = [
    { label: 'reliable', send: { bytes: maxMessageBytes + 1 }, why: /a message of 20481 bytes/ },
    { label: 'fast', send: { bytes: maxMessageBytes + 1 }, why: /a message of 20481 bytes/ },
    { label: 'page', send: { text: ' '.repeat(maxNoteBytes + 1) }, why: /a note of 65/ },
    { label: 'reliable', send: { text: 'hello' }, why: /text on the channel "reliable"/ },
  ];
  for (const [i, { label, send, why }] of cases.entries()) {
    await guestPage.goto(link, { waitUntil: 'load' });
    await waitFor(async () => /^2 of 3 machines are in/.test((await online(hostPage)).state),
                  `the guest in the lobby (${label})`);
    await sendOn(guestPage, label, send);
    await waitFor(async () => /^1 of 3 machines are in/.test((await online(hostPage)).state),
                  `the host's game seeing the guest that sent ${JSON.stringify(send).slice(0, 40)} ` +
                  `on ${label} leave`);
    const { dropped } = await onlineStatus(hostPage);
    assert.equal(dropped.length, i + 1);
    assert.match(dropped[i].why, why);
  }
}

// A match for three: a hostile guest's notes claim other machines or carry
// what no note has; the host and the honest guest see only what its own
// machine's tab does, and nothing of it once it has left.
export async function notesSpeakForTheirMachine(hostPage, hostileGuest, honestGuest, url) {
  await keepChannels(hostileGuest);
  await hostPage.goto(`${url}?host=3&trace`, { waitUntil: 'load' });
  const link = await waitFor(async () => (await online(hostPage)).code &&
    hostPage.evaluate(() => document.getElementById('online-link').href), 'the match\'s link');
  await hostileGuest.goto(link, { waitUntil: 'load' });
  await waitFor(async () => /^2 of 3 machines are in/.test((await online(hostPage)).state),
                'the hostile guest in the lobby');
  await honestGuest.goto(link, { waitUntil: 'load' });
  const pages = [hostPage, hostileGuest, honestGuest];
  await bothReach(pages, async (page) => (await online(page)).machine !== null,
                  'the match for three started', 40000);
  const hostile = (await online(hostileGuest)).machine;
  const honest = (await online(honestGuest)).machine;
  assert.deepEqual([hostile, honest].sort(), [2, 3]);

  const steps = [
    { note: '{"hidden":true,"machine":1e21}', refused: true, hidden: [] },
    { note: `{"hidden":true,"machine":${honest}}`, hidden: [hostile] },
    { note: '{"hidden":false,"machine":1}', hidden: [] },
    { note: '{"hidden":"yes","machine":1}', refused: true, hidden: [] },
    { note: `{"hidden":true,"machine":${hostile},"text":"<b>hi</b>"}`, refused: true, hidden: [] },
    { note: '{"hidden":1}', refused: true, hidden: [] },
    { note: '{"hidden":true}', hidden: [hostile] },
  ];
  let refused = (await onlineStatus(hostPage)).notesRefused;
  for (const { note, refused: isRefused, hidden } of steps) {
    await sendOn(hostileGuest, 'page', { text: note });
    if (isRefused) {
      refused++;
      await waitFor(async () => (await onlineStatus(hostPage)).notesRefused === refused,
                    `the host refusing ${note}`);
    }
    for (const [name, page] of [['host', hostPage], ['honest guest', honestGuest]]) {
      await waitFor(async () => JSON.stringify((await onlineStatus(page)).hidden) ===
                                JSON.stringify(hidden),
                    `the ${name} seeing ${JSON.stringify(hidden)} hidden after ${note}`);
      assert.doesNotMatch((await onlineStatus(page)).state, /1e\+21|Infinity/);
    }
  }
  assert.match((await online(honestGuest)).state,
               new RegExp(`paused: the tab of machine ${hostile} is hidden`));
  // The hostile guest leaves with its tab said hidden: the pause goes with it.
  await hostileGuest.goto('about:blank');
  await bothReach([hostPage, honestGuest],
                  async (page) => (await onlineStatus(page)).hidden.length === 0,
                  'the pause going with the machine that left');
  assert.ok(!(await online(honestGuest)).title.startsWith('Paused'), 'the pause is over');
}

// A two-machine match whose host tab is hidden, so that its game takes few
// messages or none: a guest that sends more than such a pause ever needs, in
// messages of a size the game reads, is dropped.
export async function floodOfHiddenHostDropsTheGuest(hostPage, guestPage, url) {
  await keepChannels(guestPage);
  await hostAndJoin(hostPage, guestPage, url);
  const other = await hostPage.browser().newPage();
  try {
    await other.bringToFront();
    await waitFor(async () => (await online(guestPage)).title.startsWith('Paused for machine 1'),
                  'the guest\'s page saying the host\'s tab is hidden');
    // 64 of the largest messages: 1.3 MB, more than a peer's share of the queue.
    const sent = await sendOn(guestPage, 'reliable', { bytes: maxMessageBytes, count: 64 });
    // To the guest's game the host has gone, while the host's tab is still hidden.
    await waitFor(async () => (await online(guestPage)).endCode !== null,
                  `the guest's end, dropped by the hidden host after ${sent} messages`);
    assert.match((await online(guestPage)).state, /host/);
    // The page drops it when its queue is full; where the hidden host's game
    // was still waiting on the others it takes the messages, and drops the
    // guest for what cannot be read.
    const { dropped } = await onlineStatus(hostPage);
    assert.ok(dropped.length <= 1, JSON.stringify(dropped));
    if (dropped.length === 1) assert.match(dropped[0].why, /more than the game has taken yet/);
  } finally {
    await hostPage.bringToFront();
    await other.close();
  }
}
