#!/usr/bin/env python3
"""A DNS server that reads every query and never answers, on 127.0.0.1:53 of its namespace."""
import socket

s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 53))
t = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
t.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
t.bind(("127.0.0.1", 53))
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
