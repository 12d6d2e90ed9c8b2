#!/usr/bin/python3
"""velqor-collect attacked over loopback with raw sockets, as anyone on the internet could:

  - a compressed body (gzip, br) and an oversized one, for every method and path, refused before the
    body is sent;
  - 64 compression bombs at once, and 600 bodies of 256 KiB kept unfinished (each address held to its
    share of the bodies' budget, a report from another still taken): its memory stays small;
  - 1000 connections that trickle their head (slowloris) and 1000 idle ones from many addresses, while
    a health check and a report from another address answer within a second; the trickling and idle
    ones are closed by their deadlines, and so are trickled and silent TLS handshakes;
  - the cap on connections from one address (503), and behind a trusted proxy the cap on one client's
    requests;
  - a collector short of files: idle and trickling connections give way to new ones.

    attack_test.py COLLECTOR

Run as root in a network namespace of its own (tests/collect/run.sh does): it opens thousands of
connections from addresses all over 127.0.0.0/8."""
import http.client
import json
import os
import random
import resource
import selectors
import socket
import subprocess
import sys
import tempfile
import time
import zlib
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import seed  # noqa: E402
from collector import Collector  # noqa: E402

# The collector's limits (src/collect/limits.h) that the checks below depend on.
HEAD_TIME = 10
TRANSFER_GRACE = 10
PER_ADDRESS = 128
MEMORY_MIB = 200
ANSWER_WITHIN = 1.0

METHODS = ["GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS", "PRI", "BREW"]
PATHS = ["/v1/reports", "/v1/health", "/", "/login", "/logout", "/runs", "/runs/1", "/v1/onsets", "/v1/runs",
         "/v1/runs/1", "/v1/hourly", "/static/page.js", "/static/page.css", "/favicon.ico", "/no/such/path"]


def fail(why):
    print("FAILED: " + why, file=sys.stderr)
    sys.exit(1)


def check(cond, why):
    if not cond:
        fail(why)


def source(n, net=1):
    """The n-th attacking address: 127.<net>.x.y, never the legitimate clients' 127.0.0.1."""
    return "127.%d.%d.%d" % (net, n // 250, n % 250 + 1)


def connect(port, src, timeout=5):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.bind((src, 0))
    s.connect(("127.0.0.1", port))
    return s


def read_answer(s, timeout=5):
    """What the collector sent until it closed the connection (or the timeout), and whether it closed."""
    s.settimeout(timeout)
    out = b""
    try:
        while True:
            b = s.recv(65536)
            if not b:
                return out, True
            out += b
    except socket.timeout:
        return out, False
    except ConnectionResetError:
        return out, True


def status_of(answer):
    try:
        return int(answer.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return None


def memory_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        fields = dict(line.split(":", 1) for line in f)
    return int(fields["VmHWM"].split()[0]) / 1024, int(fields["VmRSS"].split()[0]) / 1024


def answered_by(socks, wait):
    """Those of the sockets the collector has sent something on (or closed) within `wait`."""
    with selectors.DefaultSelector() as sel:
        for s in socks:
            sel.register(s, selectors.EVENT_READ)
        time.sleep(wait)
        return [key.fileobj for key, _ in sel.select(0)]


def timed(f):
    t = time.monotonic()
    result = f()
    return result, time.monotonic() - t


class Legit:
    """A health check and a report from 127.0.0.1, each on a connection of its own, timed."""

    def __init__(self, collector, token):
        self.collector, self.token = collector, token
        self.docs = iter(seed.documents(1797292800, 400, seed=77))
        self.slowest = 0.0
        self.times = []

    def request(self, method, path, body=None, headers=None):
        c = http.client.HTTPConnection("127.0.0.1", self.collector.port, timeout=10,
                                       source_address=("127.0.0.1", 0))
        try:
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            return r.status, r.read()
        finally:
            c.close()

    def round(self, what):
        for name, call in (("health", lambda: self.request("GET", "/v1/health")),
                           ("report", lambda: self.request("POST", "/v1/reports", json.dumps(next(self.docs)),
                                                           {"Authorization": "Bearer " + self.token,
                                                            "Content-Type": "application/json"}))):
            try:
                (status, body), took = timed(call)
            except OSError as e:
                fail("%s: the %s got no answer (%s)" % (what, name, e))
            check(status in (200, 201), "%s: the %s got %d %s" % (what, name, status, body[:200]))
            check(took < ANSWER_WITHIN, "%s: the %s took %.2f s" % (what, name, took))
            self.times.append(took)
            self.slowest = max(self.slowest, took)


def refusals(c):
    """Every method on every path: a compressed or oversized body is answered before it is sent, and the
    connection closed, so nothing of it is ever read, let alone unpacked."""
    gz = zlib.compressobj(9, zlib.DEFLATED, 31)
    gzip_body = gz.compress(b"\0" * (4 << 20)) + gz.flush()
    bodies = [("gzip", {"Content-Encoding": "gzip"}, len(gzip_body)),
              ("br", {"Content-Encoding": "br"}, 200 * 1024),
              ("oversized", {}, 300 * 1024)]
    cases = [(m, p, b) for m in METHODS for p in PATHS for b in bodies]

    def one(case):
        method, path, (name, headers, length) = case
        s = connect(c.port, "127.0.9.1")
        try:
            head = "%s %s HTTP/1.1\r\nHost: collect.example\r\nContent-Length: %d\r\n" % (method, path, length)
            head += "".join("%s: %s\r\n" % kv for kv in headers.items()) + "\r\n"
            # The head and a first kilobyte only: the answer may not wait for the rest.
            s.sendall(head.encode() + b"\0" * 1024)
            answer, closed = read_answer(s)
        finally:
            s.close()
        status = status_of(answer)
        # A method the server does not know is a bad request whatever its body.
        want = {400} if method in ("PRI", "BREW") else {413} if name == "oversized" else {413, 415}
        if status not in want or not closed:
            return "%s %s with a %s body: %s, %s" % (method, path, name, answer[:60],
                                                      "closed" if closed else "left open")
        return None

    with ThreadPoolExecutor(16) as pool:
        problems = [p for p in pool.map(one, cases) if p]
    check(not problems, "%d of %d refusals wrong, e.g. %s" % (len(problems), len(cases), problems[:3]))
    print("refused unread: %d requests (%d methods, %d paths, gzip, br, oversized)"
          % (len(cases), len(METHODS), len(PATHS)))


def bombs(c, token):
    """64 compression bombs at once, a few rounds: each a few hundred KB that unpack to 200 MiB."""
    gz = zlib.compressobj(9, zlib.DEFLATED, 31)
    gzip_bomb = gz.compress(b"\0" * (200 << 20)) + gz.flush()
    brotli_bomb = random.Random(5).randbytes(len(gzip_bomb))  # bytes labelled br: never unpacked anyway
    targets = [("POST", "/v1/reports"), ("DELETE", "/"), ("PRI", "/"), ("PUT", "/v1/reports"),
               ("PATCH", "/login"), ("POST", "/login"), ("GET", "/v1/health"), ("OPTIONS", "/no/such/path")]

    def one(i):
        method, path = targets[i % len(targets)]
        encoding, body = ("gzip", gzip_bomb) if i % 2 == 0 else ("br", brotli_bomb)
        s = connect(c.port, source(i, net=8))
        try:
            s.sendall(("%s %s HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer %s\r\nContent-Type: application/json\r\n"
                       "Content-Encoding: %s\r\nContent-Length: %d\r\n\r\n"
                       % (method, path, token, encoding, len(body))).encode())
            try:
                s.sendall(body)
            except OSError:
                pass  # refused and closed before it was all sent
            answer, _ = read_answer(s)
            return status_of(answer)
        finally:
            s.close()

    statuses = []
    with ThreadPoolExecutor(64) as pool:
        for _ in range(3):
            statuses += list(pool.map(one, range(64)))
    check(set(statuses) <= {400, 413, 415}, "a bomb was not refused: %s" % sorted(set(statuses), key=str))
    peak, now = memory_mib(c.proc.pid)
    print("bombs: %d of %d KiB each (gzip of 200 MiB, or br) refused; collector memory peak %.0f MiB, now %.0f MiB"
          % (len(statuses), len(gzip_bomb) // 1024, peak, now))
    check(peak < MEMORY_MIB, "the collector's memory peaked at %.0f MiB" % peak)


def held_bodies(c, legit, token):
    """600 reports of 256 KiB each from 6 addresses, all but their last byte sent: each address holds no
    more than its share of the bodies' budget (4 MiB of 64), the ones beyond it are answered 503, a
    report from another address is still taken meanwhile, and the collector's memory stays small."""
    body = 256 * 1024
    socks = []
    try:
        for i in range(600):
            s = connect(c.port, source(i // 100, net=3))
            s.sendall(("POST /v1/reports HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer %s\r\n"
                       "Content-Length: %d\r\n\r\n" % (token, body)).encode() + b" " * (body - 1))
            socks.append(s)
        # Each address's share holds 16 of them: the rest are answered, as soon as the collector reads
        # their heads.
        deadline = time.monotonic() + 10
        refused = answered_by(socks, 0.2)
        while len(refused) < len(socks) - 6 * 16 and time.monotonic() < deadline:
            refused = answered_by(socks, 0.2)
        statuses = {status_of(read_answer(s)[0]) for s in refused}
        held = len(socks) - len(refused)
        legit.round("bodies held by 6 addresses")
        peak, _ = memory_mib(c.proc.pid)
        # Their last byte never comes: each is closed once its body has stalled for the grace time, not
        # after the minute its size would allow.
        stalled = [s for s in socks if s not in refused]
        deadline = time.monotonic() + TRANSFER_GRACE + 3
        closed = answered_by(stalled, 0.5)
        while len(closed) < len(stalled) and time.monotonic() < deadline:
            closed = answered_by(stalled, 0.5)
    finally:
        for s in socks:
            s.close()
    time.sleep(0.5)  # the budget comes back as the collector sees them closed
    check(statuses == {503} and 80 <= held <= 6 * 16, "%d bodies held; the others got %s" % (held, statuses))
    check(peak < MEMORY_MIB, "holding bodies, the collector's memory peaked at %.0f MiB" % peak)
    check(len(closed) == len(stalled), "%d of %d stalled bodies still open after %d s"
          % (len(stalled) - len(closed), len(stalled), TRANSFER_GRACE + 3))
    print("held bodies: %d of 256 KiB held, %d answered 503, the stalled ones closed within %d s; collector memory "
          "peak %.0f MiB" % (held, len(refused), TRANSFER_GRACE + 3, peak))


class Swarm:
    """Connections from many addresses that never finish a request: `slow` trickle their head a byte a
    second, `idle` send nothing. One closed by the collector is opened again at once, as an attacker
    would; the lifetime of each closed one is kept."""

    HTTP = (b"GET /v1/health HTTP/1.1\r\n", b"X-Slow: " + b"a" * 10000)
    # A whole head announcing a body of one byte that never comes.
    BODY = (b"POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\n", b"")
    # A TLS record header announcing a 512-byte ClientHello, the start of it, then the rest a byte a second.
    TLS = (b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", bytes(10000))

    def __init__(self, port, slow, idle, net=1, per_address=20, speech=HTTP):
        self.port, self.net, self.per_address = port, net, per_address
        self.preamble, self.trickle = speech
        self.selector = selectors.DefaultSelector()
        self.lifetimes = {"slow": [], "idle": []}
        self.opened = 0
        self.refused = 0
        for _ in range(slow):
            self.open("slow")
        for _ in range(idle):
            self.open("idle")

    def open(self, kind):
        src = source(self.opened // self.per_address, self.net)
        self.opened += 1
        try:
            s = connect(self.port, src)
        except OSError:
            self.refused += 1
            return
        s.setblocking(False)
        if kind == "slow":
            s.send(self.preamble)
        self.selector.register(s, selectors.EVENT_READ, (kind, time.monotonic(), iter(self.trickle)))

    def step(self, seconds):
        """Trickles a byte on each slow connection, then watches for closed ones for `seconds`."""
        for key in list(self.selector.get_map().values()):
            kind, _, trickle = key.data
            b = next(trickle, None) if kind == "slow" else None
            if b is not None:
                try:
                    key.fileobj.send(bytes([b]))
                except OSError:
                    pass  # closed: seen below
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            for key, _ in self.selector.select(max(0.0, end - time.monotonic())):
                try:
                    data = key.fileobj.recv(4096)
                except OSError:
                    data = b""
                if data and not data.startswith(b"HTTP/1.1 503"):
                    continue
                kind, opened, _ = key.data
                self.lifetimes[kind].append(time.monotonic() - opened)
                self.selector.unregister(key.fileobj)
                key.fileobj.close()
                self.open(kind)

    def close(self):
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()
        self.selector.close()


def slow_clients(c, legit, tls):
    """1000 slowloris and 1000 idle connections; meanwhile a health check and a report from another address
    answer within a second, and after the head's deadline the first of them are closed. Beside it, the
    same against the TLS handshake of an HTTPS collector."""
    swarm = Swarm(c.port, slow=1000, idle=1000)
    tls_swarm = Swarm(tls.port, slow=100, idle=100, net=4, speech=Swarm.TLS)
    check(swarm.refused == 0 and tls_swarm.refused == 0, "some of the swarm's connections were refused")
    legit.round("the swarm just opened")
    start = time.monotonic()
    tls_slowest = 0.0
    while time.monotonic() - start < HEAD_TIME + 3:
        swarm.step(0.6)
        tls_swarm.step(0.1)
        legit.round("under 1000 slowloris and 1000 idle connections")
        status, took = timed(lambda: tls.request("GET", "/v1/health", timeout=10)[0])
        check(status == 200 and took < ANSWER_WITHIN, "over HTTPS the health check got %d in %.2f s" % (status, took))
        tls_slowest = max(tls_slowest, took)
    lifetimes = {"slowloris": swarm.lifetimes["slow"], "idle": swarm.lifetimes["idle"],
                 "TLS handshakes trickled": tls_swarm.lifetimes["slow"], "TLS silent": tls_swarm.lifetimes["idle"]}
    swarm.close()
    tls_swarm.close()
    # The first wave reached the head's deadline (the idle their wait, the TLS ones the handshake's);
    # none lived much longer.
    for kind, times in lifetimes.items():
        first = 1000 if kind in ("slowloris", "idle") else 100
        check(len(times) >= first, "closed by the collector: %d of %d %s" % (len(times), first, kind))
        check(max(times) < HEAD_TIME + 3, "a %s connection lived %.1f s" % (kind, max(times)))
    times = sorted(legit.times)
    print("slowloris and idle: %d + %d connections closed by their deadline (the longest after %.1f s); %d health "
          "checks and reports answered meanwhile, median %.0f ms, slowest %.0f ms"
          % (len(lifetimes["slowloris"]), len(lifetimes["idle"]), max(lifetimes["slowloris"] + lifetimes["idle"]),
             len(times), 1000 * times[len(times) // 2], 1000 * times[-1]))
    print("TLS: %d trickled and %d silent handshakes closed by their deadline; the HTTPS health check's slowest "
          "answer %.0f ms" % (len(lifetimes["TLS handshakes trickled"]), len(lifetimes["TLS silent"]),
                              1000 * tls_slowest))


def address_cap(c, legit):
    """One address gets PER_ADDRESS connections; the next are answered 503 and closed."""
    kept, answers = [], []
    for _ in range(PER_ADDRESS + 20):
        kept.append(connect(c.port, "127.7.0.1"))
    for s in answered_by(kept, 0.3):
        answers.append(read_answer(s))
        kept.remove(s)
        s.close()
    check(len(kept) == PER_ADDRESS, "%d connections of one address kept, not %d" % (len(kept), PER_ADDRESS))
    check(len(answers) == 20 and all(status_of(a) == 503 and b"Retry-After:" in a and closed for a, closed in answers),
          "the connections over the cap got %s" % {a[:40] for a, _ in answers})
    legit.round("one address at its cap")
    kept.pop().close()
    time.sleep(0.2)
    s = connect(c.port, "127.7.0.1")
    s.sendall(b"GET /v1/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    answer, _ = read_answer(s)
    check(status_of(answer) == 200, "a place freed under the cap is not taken: %s" % answer[:60])
    for s in kept:
        s.close()
    print("per address: %d connections kept, %d more answered 503 with Retry-After" % (PER_ADDRESS, len(answers)))


def proxy_cap(binary, scratch):
    """Behind a trusted proxy the cap counts each client's requests under way, not the proxy's
    connections."""
    c = Collector(binary, os.path.join(scratch, "proxy.db"), os.path.join(scratch, "proxy.log"),
                  options=["--trust-proxy", "127.6.0.1"])
    token = c.token("desk")
    c.start()
    try:
        held = []
        # One client's reports waiting for their bodies, all through the proxy.
        for _ in range(PER_ADDRESS + 1):
            s = connect(c.port, "127.6.0.1")
            s.sendall(("POST /v1/reports HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 192.0.2.1, 198.51.100.7\r\n"
                       "Authorization: Bearer %s\r\nContent-Length: 100\r\n\r\n" % token).encode())
            held.append(s)
        over = answered_by(held, 0.3)
        check(len(over) == 1, "%d of one client's %d requests through the proxy were refused, not 1"
              % (len(over), len(held)))
        answer, _ = read_answer(over[0])
        check(status_of(answer) == 503, "one client's request over the cap got %s" % answer[:60])
        s = connect(c.port, "127.6.0.1")
        s.sendall(b"GET /v1/health HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 198.51.100.8\r\nConnection: close\r\n\r\n")
        answer, _ = read_answer(s)
        check(status_of(answer) == 200, "another client through the proxy got %s" % answer[:60])
        for s in held:
            s.close()
        print("behind a proxy: %d connections of the proxy taken, the one client's request beyond %d refused"
              % (len(held) + 1, PER_ADDRESS))
    finally:
        c.stop()


def short_of_files(binary, scratch):
    """A collector allowed 300 files has room for some 236 connections: idle ones give way to new ones
    past three quarters of it, trickling ones and ones that hold their body back at the limit, so a health
    check still gets in."""
    def few_files():
        resource.setrlimit(resource.RLIMIT_NOFILE, (300, 300))

    c = Collector(binary, os.path.join(scratch, "files.db"), os.path.join(scratch, "files.log"), preexec=few_files)
    token = c.token("desk")
    c.start()
    legit = Legit(c, token)
    try:
        for kind, slow, idle, speech in (("idle", 0, 400, Swarm.HTTP), ("slowloris", 400, 0, Swarm.HTTP),
                                         ("held-body", 400, 0, Swarm.BODY)):
            swarm = Swarm(c.port, slow=slow, idle=idle, net=5, speech=speech)
            for _ in range(3):
                swarm.step(0.5)
                legit.round("300 files and %s connections" % kind)
            swarm.close()
        print("300 files: with 400 idle, 400 slowloris, then 400 held-body connections, the health check and the report "
              "answered, the slowest in %.0f ms" % (1000 * legit.slowest))
    finally:
        c.stop()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = os.path.abspath(sys.argv[1])
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = 8192
    if hard < want and os.getuid() == 0:
        hard = want
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(want, hard), hard))
    scratch = tempfile.mkdtemp(prefix="zelk-collect-attack-")
    c = Collector(binary, os.path.join(scratch, "reports.db"), os.path.join(scratch, "collector.log"))
    try:
        token = c.token("desk")
        c.start()
        legit = Legit(c, token)
        legit.round("before")
        refusals(c)
        bombs(c, token)
        held_bodies(c, legit, token)
        legit.round("after the bombs")
        cert, key = os.path.join(scratch, "cert.pem"), os.path.join(scratch, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
        tls = Collector(binary, os.path.join(scratch, "tls.db"), os.path.join(scratch, "tls.log"), tls=(cert, key))
        try:
            tls.start()
            slow_clients(c, legit, tls)
        finally:
            tls.stop()
        address_cap(c, legit)
        peak, _ = memory_mib(c.proc.pid)
        check(peak < MEMORY_MIB, "the collector's memory peaked at %.0f MiB" % peak)
        print("collector memory peak over all of it: %.0f MiB" % peak)
        c.stop()
        proxy_cap(binary, scratch)
        short_of_files(binary, scratch)
    finally:
        c.stop()
        if os.environ.get("ZELK_KEEP_LOGS") is None:
            subprocess.run(["rm", "-rf", scratch])
        else:
            print("logs kept in " + scratch)


if __name__ == "__main__":
    main()
