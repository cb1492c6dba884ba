"""UDP probes for the test internet's self-test (tests/net/test_internet.sh).

  udp_probe.py echo PORT...        answers every datagram to these ports with
                                   the address it came from, as seen here
                                   (IP:PORT); runs until killed, at most 120 s
  udp_probe.py seen HOST PORT...   from one socket, asks each port of HOST in
                                   turn and prints the address each saw, one
                                   a line; exits 1 when one never answers
  udp_probe.py heard HOST PORT     prints the address of every machine that
                                   answered within a second, one a line
                                   (HOST may be a broadcast address)
  udp_probe.py rtt HOST PORT COUNT GAP_MS
                                   sends COUNT datagrams GAP_MS apart and
                                   prints how many never came back and the
                                   least and the median round trip in ms
"""

import selectors
import socket
import statistics
import sys
import time

TRIES = 10
TRY_S = 0.2


def echo(ports):
    selector = selectors.DefaultSelector()
    for port in ports:
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("0.0.0.0", port))
        selector.register(sock, selectors.EVENT_READ)
    end = time.monotonic() + 120
    while time.monotonic() < end:
        for key, _ in selector.select(1):
            data, peer = key.fileobj.recvfrom(2048)
            key.fileobj.sendto(b"%s:%d " % (peer[0].encode(), peer[1]) + data, peer)


def answer_of(sock, host, port, tag):
    """The address HOST:PORT saw, asked with `tag`; None when it never answers."""
    for _ in range(TRIES):
        sock.sendto(tag, (host, port))
        deadline = time.monotonic() + TRY_S
        while (left := deadline - time.monotonic()) > 0:
            sock.settimeout(left)
            try:
                data, _ = sock.recvfrom(2048)
            except socket.timeout:
                break
            seen, _, back = data.partition(b" ")
            if back == tag:
                return seen.decode()
    return None


def seen(host, ports):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for port in ports:
        address = answer_of(sock, host, port, b"seen %d" % port)
        if address is None:
            print(f"{host}:{port} never answered", file=sys.stderr)
            return 1
        print(address)
    return 0


def heard(host, port):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    answered = set()
    deadline = time.monotonic() + 1
    next_send = 0.0
    while (now := time.monotonic()) < deadline:
        if now >= next_send:
            sock.sendto(b"heard", (host, port))
            next_send = now + TRY_S
        sock.settimeout(min(deadline, next_send) - now)
        try:
            _, peer = sock.recvfrom(2048)
            answered.add(peer[0])
        except socket.timeout:
            pass
    for address in sorted(answered):
        print(address)
    return 0


def rtt(host, port, count, gap_s):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setblocking(False)
    sent_at = {}
    round_trips = []

    def take_answers():
        while True:
            try:
                data, _ = sock.recvfrom(2048)
            except BlockingIOError:
                return
            number = int(data.partition(b" ")[2])
            if number in sent_at:
                round_trips.append(time.monotonic() - sent_at.pop(number))

    selector = selectors.DefaultSelector()
    selector.register(sock, selectors.EVENT_READ)
    for number in range(count):
        sent_at[number] = time.monotonic()
        sock.sendto(b"%d" % number, (host, port))
        until = sent_at[number] + gap_s
        while (left := until - time.monotonic()) > 0:
            selector.select(left)
            take_answers()
    # The last answers: the slowest line is well under a second each way.
    deadline = time.monotonic() + 1
    while sent_at and (left := deadline - time.monotonic()) > 0:
        selector.select(left)
        take_answers()
    if not round_trips:
        print(f"{count} 0 0")
        return 0
    print("%d %.1f %.1f" % (len(sent_at), 1000 * min(round_trips),
                            1000 * statistics.median(round_trips)))
    return 0


def main(arguments):
    command, rest = arguments[0], arguments[1:]
    if command == "echo":
        echo([int(port) for port in rest])
        return 0
    if command == "seen":
        return seen(rest[0], [int(port) for port in rest[1:]])
    if command == "heard":
        return heard(rest[0], int(rest[1]))
    if command == "rtt":
        return rtt(rest[0], int(rest[1]), int(rest[2]), float(rest[3]) / 1000)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
