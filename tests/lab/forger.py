#!/usr/bin/env python3
"""A router on the path that lies about the destination: for every echo request of the client it
forwards, it sends the client a time exceeded and a destination unreachable "from" the destination,
quoting the request with the identifier and sequence it saw but its data zeroed, as a forger who reads
only the headers (or guesses them) writes them. Run inside a router's namespace by tests/lab/guards.sh;
sends only to the lab client's addresses, and only for SECONDS.

Usage: forger.py IFACE CLIENT4 DEST4 CLIENT6 DEST6 SECONDS
"""
import select
import socket
import struct
import sys
import time

ETH_P_ALL = 0x0003


def checksum(data):
    if len(data) % 2:
        data += b"\0"
    s = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    while s >> 16:
        s = (s & 0xFFFF) + (s >> 16)
    return ~s & 0xFFFF


def ipv4_packet(src, dst, payload):
    # With IPPROTO_RAW the kernel fills in the header's checksum (and the id, left 0).
    return struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(payload), 0, 0, 64, socket.IPPROTO_ICMP, 0,
                       socket.inet_aton(src), socket.inet_aton(dst)) + payload


def ipv6_packet(src, dst, icmp6):
    s, d = socket.inet_pton(socket.AF_INET6, src), socket.inet_pton(socket.AF_INET6, dst)
    pseudo = s + d + struct.pack("!I3xB", len(icmp6), 58)
    icmp6 = icmp6[:2] + struct.pack("!H", checksum(pseudo + icmp6)) + icmp6[4:]
    return struct.pack("!IHBB", 6 << 28, len(icmp6), 58, 64) + s + d + icmp6


def zeroed(request, ip_header_len):
    """The request as it left the client, its ICMP data replaced by zeros."""
    return request[:ip_header_len + 8] + bytes(len(request) - ip_header_len - 8)


def main():
    iface, client4, dest4, client6, dest6, seconds = sys.argv[1:7]
    sniff = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_ALL))
    sniff.bind((iface, 0))
    raw4 = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_RAW)
    raw6 = socket.socket(socket.AF_INET6, socket.SOCK_RAW, socket.IPPROTO_RAW)
    c4 = socket.inet_aton(client4)
    c6 = socket.inet_pton(socket.AF_INET6, client6)
    print("forging answers from %s and %s" % (dest4, dest6), flush=True)
    forged = 0
    end = time.monotonic() + float(seconds)
    while time.monotonic() < end:
        if not select.select([sniff], [], [], 0.2)[0]:
            continue
        p, addr = sniff.recvfrom(2048)
        if addr[2] == socket.PACKET_OUTGOING:
            continue  # only what arrives from the client, not what this router sends
        if p[0] >> 4 == 4 and len(p) >= 28 and p[9] == 1 and p[12:16] == c4:
            ihl = (p[0] & 15) * 4
            if p[ihl] != 8:
                continue
            quote = zeroed(p, ihl)
            for kind, code in ((11, 0), (3, 1)):
                icmp = struct.pack("!BBHI", kind, code, 0, 0) + quote
                icmp = icmp[:2] + struct.pack("!H", checksum(icmp)) + icmp[4:]
                raw4.sendto(ipv4_packet(dest4, client4, icmp), (client4, 0))
                forged += 1
        elif p[0] >> 4 == 6 and len(p) >= 48 and p[6] == 58 and p[8:24] == c6 and p[40] == 128:
            quote = zeroed(p, 40)
            for kind, code in ((3, 0), (1, 3)):
                icmp6 = struct.pack("!BBHI", kind, code, 0, 0) + quote
                raw6.sendto(ipv6_packet(dest6, client6, icmp6), (client6, 0))
                forged += 1
    print("forger sent %d forged answers" % forged, flush=True)


main()
