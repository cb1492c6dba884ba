#!/usr/bin/python3
"""Load on one meeting point (./web's server with its coturn) on loopback:
MATCHES two-machine matches register through it (host with a cookie, join,
the peer notice); every other match is relayed: its host allocates on coturn
with the minted credentials and binds a channel to its guest, and the guest
sends to the relayed address. Then every guest and host sends game-sized
datagrams (SIZE_BYTES, chosen anew each time) at RATE a second each way for
SECONDS, while one greedy address tries to take the rooms, the joins and the
codes and other machines still register and join. Prints a table: the
meeting point's and coturn's CPU share and memory, the one-way delay of
direct and relayed datagrams (p50, p99) and what the relay adds, datagrams
lost, and what the greedy address got.

Usage: meet_load.py [--matches N] [--seconds S] [--rate R] [--workers W] [--no-greedy]
"""
import argparse
import multiprocessing
import os
import random
import re
import selectors
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE_DIR, 'tests', 'meet'))
from turn_client import (FIRST_CHANNEL, TurnClient, channel_data,  # noqa: E402
                         read_channel_data)

SERVER = os.path.join(SOURCE_DIR, 'scripts', 'web_server.py')
REQUEST_BYTES = 256
SIZE_BYTES = (60, 120)
# A tag, the time sent and a sequence number lead each game datagram.
STAMP = struct.Struct('!BQI')
TAG = 0xB5
WAIT_S = 3.0
DRAIN_S = 0.5
CODE_LETTERS = 'ACDEFGHJKMNPRTUVWXYZ'
LATE_PAIRS = 20
REFRESH_S = 10


def code_of(number):
    letters = []
    for _ in range(10):
        number, digit = divmod(number, len(CODE_LETTERS))
        letters.append(CODE_LETTERS[digit])
    return ''.join(letters)


def machine_address(kind, number):
    """A loopback address of its own for each machine."""
    return f'127.{kind}.{number // 250}.{number % 250 + 1}'


class Meet:
    """Requests to the meeting point from one UDP socket."""

    def __init__(self, sock, port):
        self.sock = sock
        self.port = port

    def ask(self, text):
        self.sock.settimeout(WAIT_S)
        for _ in range(8):
            self.sock.sendto(text.encode().ljust(REQUEST_BYTES), ('127.0.0.1', self.port))
            try:
                while True:
                    reply = self.sock.recv(2048).decode('latin-1').split(' ')
                    if reply[0] == 'BKTM1' and reply[1] != 'peer':
                        return reply
            except socket.timeout:
                continue
        raise RuntimeError(f'no answer to {text!r}')

    def host(self, code, relay='-'):
        cookie = self.ask(f'BKTM1 host {code} - - -')[3]
        got = self.ask(f'BKTM1 host {code} {cookie} - {relay}')
        if got[1] != 'hosting':
            raise RuntimeError(f'hosting {code}: {got!r}')
        return cookie, got


def peer_notice(sock):
    """The guest's public address from the host's first peer notice."""
    sock.settimeout(WAIT_S)
    while True:
        words = sock.recv(2048).decode('latin-1').split(' ')
        if words[:2] == ['BKTM1', 'peer']:
            address, port = words[3].rsplit(':', 1)
            return address, int(port)


def set_up_match(number, port, relayed):
    """A registered match: (host socket, guest socket, where the guest sends,
    where the host sends, relayed, the host's refresh request)."""
    host = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    guest = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    host.bind((machine_address(3, number), 0))
    guest.bind((machine_address(4, number), 0))
    meet = Meet(host, port)
    code = code_of(number)
    cookie, hosting = meet.host(code)
    relay_server = None
    relay_field = '-'
    if relayed:
        address, relay_port = hosting[4].rsplit(':', 1)
        relay_server = (address, int(relay_port))
        client = TurnClient(host, relay_server, hosting[5], hosting[6])
        relayed_at = client.allocate()
        relay_field = f'{relayed_at[0]}:{relayed_at[1]}'
        meet.ask(f'BKTM1 host {code} {cookie} - {relay_field}')
    found = Meet(guest, port).ask(f'BKTM1 join {code} -')
    if found[1] != 'found':
        raise RuntimeError(f'joining {code}: {found!r}')
    guest_public = peer_notice(host)
    if relayed:
        client.bind_channel(guest_public)
        address, relayed_port = found[6].rsplit(':', 1)
        guest_target = (address, int(relayed_port))
        host_target = relay_server
    else:
        address, public_port = found[4].rsplit(':', 1)
        guest_target = (address, int(public_port))
        host_target = guest_public
    for sock in (host, guest):
        sock.setblocking(False)
    refresh = f'BKTM1 host {code} {cookie} - {relay_field}'.encode().ljust(REQUEST_BYTES)
    return host, guest, guest_target, host_target, relayed, refresh


def worker(numbers, port, rate, seconds, barrier, results):
    matches = [set_up_match(number, port, number % 2 == 1) for number in numbers]
    barrier.wait()
    selector = selectors.DefaultSelector()
    # (direction, relayed) -> counts and delays
    delays = {key: [] for key in ((way, relayed) for way in ('to host', 'to guest')
                                  for relayed in (False, True))}
    sent = dict.fromkeys(delays, 0)
    for host, guest, _, _, relayed, _ in matches:
        selector.register(host, selectors.EVENT_READ, ('to host', relayed))
        selector.register(guest, selectors.EVENT_READ, ('to guest', relayed))
    padding = b'k' * SIZE_BYTES[1]
    tick_s = 1.0 / rate
    # The hosts refresh their rooms as a game does, each at its own time.
    refresh_every = int(REFRESH_S * rate)
    start = time.monotonic()
    next_tick = start
    sequence = 0

    def payload():
        size = random.randint(*SIZE_BYTES)
        return STAMP.pack(TAG, time.monotonic_ns(), sequence) + padding[:size - STAMP.size]

    def receive(timeout_s):
        for key, _ in selector.select(timeout_s):
            way, relayed = key.data
            while True:
                try:
                    data = key.fileobj.recv(2048)
                except BlockingIOError:
                    break
                if way == 'to host' and relayed:
                    framed = read_channel_data(data)
                    if framed is None or framed[0] != FIRST_CHANNEL:
                        continue
                    data = framed[1]
                if len(data) < STAMP.size or data[0] != TAG:
                    continue  # a late peer notice
                _, stamp_ns, _ = STAMP.unpack_from(data)
                delays[way, relayed].append(time.monotonic_ns() - stamp_ns)

    while time.monotonic() - start < seconds:
        now = time.monotonic()
        if now >= next_tick:
            sequence += 1
            for number, match in enumerate(matches):
                host, guest, guest_target, host_target, relayed, refresh = match
                if (sequence + number * 7) % refresh_every == 0:
                    host.sendto(refresh, ('127.0.0.1', port))
                guest.sendto(payload(), guest_target)
                data = payload()
                host.sendto(channel_data(FIRST_CHANNEL, data) if relayed else data, host_target)
                sent['to host', relayed] += 1
                sent['to guest', relayed] += 1
            next_tick += tick_s
        receive(max(0.0, next_tick - time.monotonic()))
    drain_end = time.monotonic() + DRAIN_S
    while time.monotonic() < drain_end:
        receive(0.05)
    results.put((sent, delays))


def greedy(port, seconds, results):
    """One address trying to take every room, join and code, as fast as it can."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(('127.9.9.9', 0))
    sock.setblocking(False)
    got = {}
    cookie = '-'
    number = 10 ** 6
    sent = 0
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        number += 1
        text = (f'BKTM1 host {code_of(number)} {cookie} - -' if number % 2 else
                f'BKTM1 join {code_of(number)} -')
        sock.sendto(text.encode().ljust(REQUEST_BYTES), ('127.0.0.1', port))
        sent += 1
        while True:
            try:
                words = sock.recv(2048).decode('latin-1').split(' ')
            except BlockingIOError:
                break
            if words[1] == 'cookie':
                cookie = words[3]
            kind = ' '.join(words[1:3]) if words[1] == 'refused' else words[1]
            got[kind] = got.get(kind, 0) + 1
        time.sleep(0.0005)
    results.put(('greedy', sent, got))


def late_pairs(port, results, delay_s):
    """Other machines registering and joining while the greedy address works."""
    time.sleep(delay_s)
    waits_ms = []
    for number in range(LATE_PAIRS):
        host = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        guest = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        host.bind((machine_address(5, number), 0))
        guest.bind((machine_address(6, number), 0))
        started = time.monotonic()
        try:
            Meet(host, port).host(code_of(5 * 10 ** 6 + number))
            found = Meet(guest, port).ask(f'BKTM1 join {code_of(5 * 10 ** 6 + number)} -')
            if found[1] == 'found':
                waits_ms.append((time.monotonic() - started) * 1000)
        except RuntimeError:
            pass
        host.close()
        guest.close()
    results.put(('late', waits_ms))


def cpu_ticks(pid):
    with open(f'/proc/{pid}/stat') as status:
        fields = status.read().rsplit(')', 1)[1].split()
    return int(fields[11]) + int(fields[12])


def memory_kib(pid, name='VmHWM'):
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith(name + ':'):
                return int(line.split()[1])
    return 0


def child_named(pid, name):
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open(f'/proc/{entry}/stat') as status:
                    text = status.read()
            except OSError:
                continue
            if f'({name})' in text and int(text.rsplit(')', 1)[1].split()[1]) == pid:
                return int(entry)
    return None


def percentile(values, share):
    if not values:
        return float('nan')
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--matches', type=int, default=125)
    parser.add_argument('--seconds', type=float, default=10.0)
    parser.add_argument('--rate', type=float, default=80.0)
    parser.add_argument('--workers', type=int, default=5)
    parser.add_argument('--no-greedy', action='store_true',
                        help='no greedy address and no late pairs: the matches alone')
    options = parser.parse_args()
    work = tempfile.mkdtemp(prefix='meet-load-')
    server = None
    try:
        site = os.path.join(work, 'site')
        os.makedirs(site)
        with open(os.path.join(site, 'index.html'), 'w') as page:
            page.write('<!doctype html><title>meet load</title>\n')
        server = subprocess.Popen(
            [sys.executable, '-u', SERVER, site, '0', 'meet_load', '127.0.0.1', '--relay',
             '--relay-port', '0', '--relay-allow-loopback'],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True,
            env=dict(os.environ, PYTHONDONTWRITEBYTECODE='1'))
        port = int(re.search(r'port (\d+)', server.stdout.readline().decode()).group(1))
        if 'coturn' not in server.stdout.readline().decode():
            raise RuntimeError('the server started no relay')
        relay_pid = child_named(server.pid, 'turnserver')
        context = multiprocessing.get_context('fork')
        barrier = context.Barrier(options.workers + 1)
        results = context.Queue()
        numbers = list(range(options.matches))
        setup_started = time.monotonic()
        workers = [context.Process(target=worker, args=(numbers[start::options.workers], port,
                                                        options.rate, options.seconds, barrier,
                                                        results))
                   for start in range(options.workers)]
        for process in workers:
            process.start()
        barrier.wait(timeout=120)
        setup_s = time.monotonic() - setup_started
        ticks = (cpu_ticks(server.pid), cpu_ticks(relay_pid))
        started = time.monotonic()
        others = [] if options.no_greedy else [
            context.Process(target=greedy, args=(port, options.seconds * 0.8, results)),
            context.Process(target=late_pairs, args=(port, results, 1.0))]
        for process in others:
            process.start()
        collected = [results.get(timeout=options.seconds + 120)
                     for _ in range(len(workers) + len(others))]
        elapsed_s = options.seconds
        ticks = [(now - before) / os.sysconf('SC_CLK_TCK') / elapsed_s * 100
                 for now, before in zip((cpu_ticks(server.pid), cpu_ticks(relay_pid)), ticks)]
        memory = (memory_kib(server.pid), memory_kib(relay_pid))
        del started
        for process in workers + others:
            process.join()
    finally:
        if server is not None:
            server.send_signal(signal.SIGTERM)
            server.wait(10)
        shutil.rmtree(work, ignore_errors=True)
    report(options, collected, ticks, memory, setup_s)


def report(options, collected, cpu_percent, memory, setup_s):
    sent = {}
    delays = {}
    greedy_result = late = None
    for result in collected:
        if result[0] == 'greedy':
            greedy_result = result
        elif result[0] == 'late':
            late = result[1]
        else:
            for key, count in result[0].items():
                sent[key] = sent.get(key, 0) + count
                delays.setdefault(key, []).extend(result[1][key])
    relayed_matches = options.matches // 2
    print(f'meet_load: {2 * options.matches} machines ({options.matches} matches, '
          f'{relayed_matches} relayed) through one meeting point on loopback, '
          f'{options.rate:g} datagrams a second each way of {SIZE_BYTES[0]}-{SIZE_BYTES[1]} '
          f'bytes, {options.seconds:g} s; set up in {setup_s:.2f} s')
    print(f'{"":24}{"CPU":>8}{"peak RSS":>12}')
    for name, cpu, kib in (('meeting point', cpu_percent[0], memory[0]),
                           ('coturn', cpu_percent[1], memory[1])):
        print(f'{name:24}{cpu:7.1f}%{kib / 1024:9.1f} MiB')
    print(f'{"one-way delay":24}{"p50":>8}{"p99":>10}{"lost":>16}')
    for way in ('to host', 'to guest'):
        rows = {}
        for relayed in (False, True):
            values = delays.get((way, relayed), [])
            rows[relayed] = (percentile(values, 0.5) / 1e6, percentile(values, 0.99) / 1e6)
            lost = sent.get((way, relayed), 0) - len(values)
            name = f'{way}, ' + ('relayed' if relayed else 'direct')
            print(f'{name:24}{rows[relayed][0]:6.3f}ms{rows[relayed][1]:8.3f}ms'
                  f'{lost:>7} of {sent.get((way, relayed), 0)}')
        print(f'{"  added by the relay":24}{rows[True][0] - rows[False][0]:+6.3f}ms'
              f'{rows[True][1] - rows[False][1]:+8.3f}ms')
    if greedy_result:
        _, tried, got = greedy_result
        shown = ', '.join(f'{kind} {count}' for kind, count in sorted(got.items()))
        print(f'greedy address: {tried} requests sent, answers: {shown}')
    if late is not None:
        print(f'others meanwhile: {len(late)} of {LATE_PAIRS} pairs hosted and found '
              f'(host to found p50 {percentile(late, 0.5):.1f} ms, '
              f'max {max(late) if late else float("nan"):.1f} ms)')


if __name__ == '__main__':
    main()
