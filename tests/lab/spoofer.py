#!/usr/bin/env python3
"""A stranger on the path who sees none of the client's traffic and forges echo replies "from" the
destination for every identifier and sequence it can guess. Run inside a router's namespace by
tests/lab/guards.sh; sends only to the lab client's address, and only for SECONDS.

A ping socket's identifier is its port, which the kernel hands out in order, one counter per
network namespace: given the last port handed out on the client (LAST), the spoofer guesses the next
IDS ports and the first SEQS sequence numbers of each.

Usage: spoofer.py SOURCE CLIENT SECONDS LAST [IDS [SEQS]]
"""
import socket
import struct
import sys
import time


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    s = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return ~s & 0xFFFF


def echo_reply(source, client, ident, seq):
    # The data of a request that carries 32 zero bytes, as an echo request with no secret in it does.
    body = struct.pack("!BBHHH", 0, 0, 0, ident, seq) + bytes(32)
    body = body[:2] + struct.pack("!H", checksum(body)) + body[4:]
    # With IP_HDRINCL the kernel fills in the header's checksum (and the id, left 0).
    header = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(body), 0, 0, 64, socket.IPPROTO_ICMP, 0,
                         socket.inet_aton(source), socket.inet_aton(client))
    return header + body


def main():
    source, client, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    first = int(sys.argv[4])
    ids = int(sys.argv[5]) if len(sys.argv) > 5 else 8
    seqs = int(sys.argv[6]) if len(sys.argv) > 6 else 400
    guesses = [(first + i) & 0xFFFF for i in range(1, ids + 1)]
    packets = [echo_reply(source, client, i, s) for i in guesses for s in range(1, seqs + 1)]
    raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    raw.setsockopt(socket.IPPROTO_IP, socket.IP_HDRINCL, 1)
    print("spoofing ids %d..%d, sequences 1..%d" % (guesses[0], guesses[-1], seqs), flush=True)
    sent = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        started = time.monotonic()
        for p in packets:
            try:
                raw.sendto(p, (client, 0))
                sent += 1
            except OSError:
                pass  # a full queue: the next round tries again
        # A round every 0.4 s: a request whose answer is lost waits a second, long enough to be hit.
        time.sleep(max(0.0, 0.4 - (time.monotonic() - started)))
    print("spoofer sent %d forged replies" % sent, flush=True)


main()
