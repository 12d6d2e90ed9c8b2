"""The collector as the tests drive it: a velqor-collect process on loopback, its credentials, and a
client that keeps a refused report and sends it again, as the programs will."""
import base64
import http.client
import json
import os
import re
import ssl
import subprocess
import threading
import time
import urllib.parse


class Collector:
    def __init__(self, binary, db, log_path, tls=None, options=(), preexec=None):
        self.binary, self.db, self.log_path, self.tls = binary, db, log_path, tls
        self.options = list(options)  # more of the server's command line, such as --trust-proxy
        self.preexec = preexec  # run in the server's process before it starts, such as a lower file limit
        self.proc = None
        self.port = None

    def command(self, *args):
        """A management command against the same database; its standard output."""
        r = subprocess.run([self.binary, "--db", self.db, *args], capture_output=True, text=True, timeout=60)
        if r.returncode != 0:
            raise RuntimeError("velqor-collect %s: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout.strip()

    def token(self, name):
        return self.command("token", "add", name)

    def viewer(self, name):
        return self.command("viewer", "add", name)

    def start(self, port=0):
        args = [self.binary, "--db", self.db, "--listen", "127.0.0.1:%d" % port]
        if self.tls:
            args += ["--tls-cert", self.tls[0], "--tls-key", self.tls[1]]
        log = self.log = open(self.log_path, "ab")
        self.proc = subprocess.Popen(args + self.options, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     preexec_fn=self.preexec)
        listening = re.compile(rb"listening on https?://127\.0\.0\.1:(\d+)")
        deadline = time.time() + 30
        while time.time() < deadline:
            line = self.proc.stderr.readline()
            if not line:
                raise RuntimeError("velqor-collect ended before it listened; see " + self.log_path)
            log.write(line)
            m = listening.search(line)
            if m:
                self.port = int(m.group(1))
                break
        else:
            raise RuntimeError("velqor-collect did not listen within 30 s")
        # The rest of its log goes to the file, read on a thread so the pipe never fills.
        def pump(stream=self.proc.stderr):
            for line in stream:
                log.write(line)
                log.flush()

        self.pump = threading.Thread(target=pump, daemon=True)
        self.pump.start()
        return self

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        self.closed()

    def kill9(self):
        self.proc.kill()
        self.closed()

    def closed(self):
        if self.proc:
            self.proc.wait()
            self.pump.join(5)
            self.proc.stderr.close()
            self.log.close()
        self.proc = None

    def connection(self, timeout=30):
        if self.tls:
            ctx = ssl.create_default_context(cafile=self.tls[0])
            return http.client.HTTPSConnection("127.0.0.1", self.port, timeout=timeout, context=ctx)
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def request(self, method, path, body=None, headers=None, timeout=30):
        """(status, headers, body) of one request on a connection of its own."""
        c = self.connection(timeout)
        try:
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            return r.status, r.headers, r.read()
        finally:
            c.close()

    def post_report(self, token, body, extra=None):
        if isinstance(body, dict):
            body = json.dumps(body).encode()
        headers = {"Content-Type": "application/json"}
        if token is not None:
            headers["Authorization"] = "Bearer " + token
        headers.update(extra or {})
        return self.request("POST", "/v1/reports", body, headers)

    def get_json(self, path, user, token, **params):
        q = ("?" + urllib.parse.urlencode(params)) if params else ""
        auth = base64.b64encode(("%s:%s" % (user, token)).encode()).decode()
        status, _, body = self.request("GET", path + q, headers={"Authorization": "Basic " + auth})
        if status != 200:
            raise RuntimeError("GET %s: %d %s" % (path, status, body[:200]))
        return json.loads(body)


class ResendingClient:
    """Posts reports; keeps every one that was not taken (503, no answer) and sends those again, as the
    programs' spool does. `taken` holds the ids answered 201 or 200, `odd` any other answer (a refusal,
    a 500), which a well-formed report should never get."""

    def __init__(self, collector, token):
        self.collector, self.token = collector, token
        self.waiting = []
        self.created, self.taken, self.odd = [], [], []
        self.lock = threading.Lock()

    def send(self, doc):
        try:
            status, _, _ = self.collector.post_report(self.token, doc)
        except (OSError, http.client.HTTPException):
            status = None
        with self.lock:
            if status == 201:
                self.created.append(doc["id"])
            if status in (200, 201):
                self.taken.append(doc["id"])
            elif status in (None, 503):
                self.waiting.append(doc)
            else:
                self.odd.append(status)
        return status

    def resend(self, rounds=20, pause=0.5):
        for _ in range(rounds):
            with self.lock:
                todo, self.waiting = self.waiting, []
            if not todo:
                return
            for doc in todo:
                self.send(doc)
            time.sleep(pause)
        raise AssertionError("%d reports still not taken" % len(self.waiting))
