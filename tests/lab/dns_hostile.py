#!/usr/bin/env python3
"""A DNS server that answers reverse (PTR) queries with names no host has, on port 53 of ADDRESS in its
namespace: a name with a space in a label, one with a control character, and one of 300 characters
(longer than a name can be; the answer is malformed on purpose). dnsmasq forwards the lab's three
hostile reverse names to it. Anything else gets no answer.

Usage: dns_hostile.py ADDRESS
"""
import socket
import struct
import sys

HOSTILE = {
    "1.100.51.198.in-addr.arpa": [b"evil name", b"zelk", b"test"],
    "1.0.18.198.in-addr.arpa": [b"bell\x07", b"zelk", b"test"],
    "5.113.0.203.in-addr.arpa": [b"x" * 60] * 5,  # 5 labels of 60: 304 characters
}


def question(packet):
    """The query's id, its name, and where the question ends."""
    qid, = struct.unpack("!H", packet[:2])
    labels, at = [], 12
    while packet[at]:
        n = packet[at]
        labels.append(packet[at + 1:at + 1 + n].decode("ascii", "replace"))
        at += 1 + n
    return qid, ".".join(labels).lower(), at + 5


def answer(packet):
    qid, name, end = question(packet)
    labels = HOSTILE.get(name)
    if labels is None:
        return None
    rdata = b"".join(bytes([len(l)]) + l for l in labels) + b"\0"
    header = struct.pack("!HHHHHH", qid, 0x8180, 1, 1, 0, 0)
    record = b"\xc0\x0c" + struct.pack("!HHIH", 12, 1, 60, len(rdata)) + rdata
    return header + packet[12:end] + record


s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((sys.argv[1], 53))
while True:
    packet, peer = s.recvfrom(65535)
    try:
        reply = answer(packet)
    except (IndexError, struct.error):
        reply = None
    if reply:
        s.sendto(reply, peer)
