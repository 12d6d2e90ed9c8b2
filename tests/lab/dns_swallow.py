#!/usr/bin/env python3
"""A DNS server that reads every query and never answers, on port 53 of ADDRESS (default 127.0.0.1)
in its namespace."""
import socket
import sys

address = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1"
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind((address, 53))
t = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
t.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
t.bind((address, 53))
t.listen(16)
t.setblocking(False)
print("ready", flush=True)
held = []
while True:
    s.recvfrom(65535)
    try:
        conn, _ = t.accept()
        held.append(conn)  # accepted and never answered
    except BlockingIOError:
        pass
