"""The collector as the tests drive it: a velqor-collect process on loopback, its credentials, and a
client that keeps a refused report and sends it again, as the programs will."""
import base64
import contextlib
import http.client
import json
import os
import re
import sqlite3
import ssl
import subprocess
import threading
import time
import urllib.parse

import seed


class Collector:
    def __init__(self, binary, db, log_path, tls=None, args=(), options=(), preexec=None):
        """`args` and `options`: more of the server's command line, such as its limits or --trust-proxy."""
        self.binary, self.db, self.log_path, self.tls, self.args = binary, db, log_path, tls, list(args)
        self.options = list(options)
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

    def enroll_key(self, name):
        return self.command("enroll-key", "add", name)

    def enrolled(self, key_name):
        """How many reporter tokens the enrollment key of that name has made, as `enroll-key list` counts."""
        for line in self.command("enroll-key", "list").splitlines():
            name, _, count = line.split("\t")
            if name == key_name:
                return int(count.split()[0])
        raise RuntimeError("no enrollment key " + key_name)

    def senders(self, report_ids):
        """The id of the reporter token each of these reports came with, read from the SQLite database:
        the API shows a run's free-text reporter name only, never the credential behind it."""
        with contextlib.closing(sqlite3.connect("file:%s?mode=ro" % self.db, uri=True)) as db:
            rows = dict(db.execute("SELECT id, token_id FROM reports"))
        return [rows.get(i) for i in report_ids]

    def start(self, port=0):
        args = [self.binary, "--db", self.db, "--listen", "127.0.0.1:%d" % port] + self.args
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

    def connection(self, timeout=30, source=None):
        """`source`: the loopback address the client's socket is bound to before it connects (the
        whole of 127.0.0.0/8 is this machine's), so the collector sees a client from that address."""
        bind = (source, 0) if source else None
        if self.tls:
            ctx = ssl.create_default_context(cafile=self.tls[0])
            return http.client.HTTPSConnection("127.0.0.1", self.port, timeout=timeout, context=ctx,
                                               source_address=bind)
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout, source_address=bind)

    def request(self, method, path, body=None, headers=None, timeout=30, source=None):
        """(status, headers, body) of one request on a connection of its own."""
        c = self.connection(timeout, source)
        try:
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            return r.status, r.headers, r.read()
        finally:
            c.close()

    def post_report(self, token, body, extra=None, source=None):
        if isinstance(body, dict):
            body = json.dumps(body).encode()
        headers = {"Content-Type": "application/json"}
        if token is not None:
            headers["Authorization"] = "Bearer " + token
        headers.update(extra or {})
        return self.request("POST", "/v1/reports", body, headers, source=source)

    def enroll(self, key, body=None, source=None):
        """(status, headers, body) of POST /v1/enroll, as the programs make it."""
        if body is None:
            body = {"program": "velqor-diag", "version": "1.7.3", "reporter": "desk"}
        if isinstance(body, dict):
            body = json.dumps(body).encode()
        headers = {"Content-Type": "application/json"}
        if key is not None:
            headers["Authorization"] = "Bearer " + key
        return self.request("POST", "/v1/enroll", body, headers, source=source)

    def enrolled_token(self, key, source=None, reporter="desk"):
        status, _, body = self.enroll(key, {"program": "velqor-diag", "version": "1.7.3", "reporter": reporter},
                                      source=source)
        if status != 201:
            raise RuntimeError("enrolling: %d %s" % (status, body[:200]))
        return json.loads(body)["token"]

    def post_as_installations(self, key, docs, threads=6):
        """Posts the documents as the programs of many customers do: each reporter enrolls once with `key`
        from its own address (seed.source_address) and posts its documents from there with its token.
        The answers other than 201, as (status, body)."""
        tokens, errors = {}, []
        for name in sorted(set(d["reporter"] for d in docs)):
            tokens[name] = self.enrolled_token(key, seed.source_address(name), reporter=name)

        def post(part):
            for d in part:
                status, _, answer = self.post_report(tokens[d["reporter"]], d, source=seed.source_address(d["reporter"]))
                if status != 201:
                    errors.append((status, answer))
        workers = [threading.Thread(target=post, args=(docs[i::threads],)) for i in range(threads)]
        for t in workers:
            t.start()
        for t in workers:
            t.join()
        return errors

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
