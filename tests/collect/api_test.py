#!/usr/bin/python3
"""velqor-collect over HTTP on loopback: what it refuses and why, that it stores a report once, that its
verdict on a document is python3-jsonschema's, who may read the API, the sign-in form's cookie and
origin check, the page's policy, the onset table of a seeded day, enrollment and its limits, and that
reporters count per token and source networks per /24 whatever names the documents give.

    api_test.py COLLECTOR [DB]     DB: an SQLite file (default: a scratch one) or a postgresql:// URI
                                   of an empty database"""
import base64
import copy
import datetime
import hashlib
import json
import os
import random
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import jsonschema

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import seed  # noqa: E402
from collector import Collector  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA = json.load(open(os.path.join(HERE, "..", "..", "doc", "velqor-diag.schema.json")))
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA)
# The days the refusal and hostile-name tests post on, in one window (the API reads at most 31 days).
EVER = {"since": "2026-10-20T00:00", "until": "2026-11-20T00:00"}


def day(text):
    return int(datetime.datetime.fromisoformat(text).replace(tzinfo=datetime.timezone.utc).timestamp())


def fresh_id(rng):
    import uuid
    return str(uuid.UUID(int=rng.getrandbits(128), version=4))


class CollectorCase(unittest.TestCase):
    collector = None
    # Most cases post far more reports with one token than an installation would.
    args = ("--reports-per-token", "0")

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="zelk-collect-api-")
        # Class cleanups run even when setting up fails half way.
        if os.environ.get("ZELK_KEEP_LOGS") is None:
            cls.addClassCleanup(subprocess.run, ["rm", "-rf", cls.scratch])
        db = DB or os.path.join(cls.scratch, "reports.db")
        cls.collector = Collector(BINARY, db, os.path.join(cls.scratch, "collector.log"), args=cls.args)
        cls.addClassCleanup(cls.collector.stop)
        # Names of the class's own: on PostgreSQL the classes share one database.
        cls.viewer_name = "support-" + cls.__name__.lower()
        cls.token = cls.collector.token("desk-" + cls.__name__.lower())
        cls.viewer_token = cls.collector.viewer(cls.viewer_name)
        cls.collector.start()

    def api(self, path, **params):
        return self.collector.get_json(path, self.viewer_name, self.viewer_token, **params)

    def all_runs(self):
        return self.api("/v1/runs", limit="1000", **EVER)["runs"]

    def sign_in(self):
        status, headers, _ = self.collector.request(
            "POST", "/login", "user=%s&token=%s" % (self.viewer_name, self.viewer_token),
            {"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(status, 303)
        return headers["Set-Cookie"]


class Refusals(CollectorCase):
    def base(self, reporter):
        doc = seed.documents(day("2026-11-02"), 1, seed=int.from_bytes(reporter.encode(), "little") % 1000)[0]
        doc["reporter"] = reporter
        return doc

    def test_bad_input_is_refused_with_a_reason_and_nothing_is_stored(self):
        good = json.dumps(self.base("refused-good")).encode()
        no_hops = self.base("refused-no-hops")
        del (no_hops["ipv4"] if "comparison" in no_hops else no_hops)["hops"]
        cases = [
            # (name, body, headers, status)
            ("not JSON", b'{"id": "5f0c6a2e', {}, 400),
            ("JSON that is no report", b"[1, 2, 3]", {}, 400),
            ("a report without its hops", json.dumps(no_hops).encode(), {}, 400),
            ("no token", good, {"Authorization": None}, 401),
            ("a token no one was given", good, {"Authorization": "Bearer " + "0" * 64}, 401),
            ("a viewer's token is no reporter's", good, {"Authorization": "Bearer " + self.viewer_token}, 401),
            ("Basic instead of Bearer", good, {"Authorization": "Basic " + base64.b64encode(
                b"desk:" + self.token.encode()).decode()}, 401),
            ("a compressed body", good, {"Content-Encoding": "gzip"}, 415),
        ]
        before = len(self.all_runs())
        for name, body, extra, want in cases:
            with self.subTest(name):
                headers = {"Content-Type": "application/json", "Authorization": "Bearer " + self.token}
                headers.update({k: v for k, v in extra.items() if v is not None})
                for k, v in extra.items():
                    if v is None:
                        headers.pop(k)
                status, _, answer = self.collector.request("POST", "/v1/reports", body, headers)
                self.assertEqual(status, want, answer)
                reason = json.loads(answer)["error"]
                self.assertTrue(reason and "\n" not in reason, reason)
                self.assertNotIn(self.token, reason)
        self.assertEqual(len(self.all_runs()), before)

    def raw_post(self, length, sent):
        """Headers announcing `length` bytes, then only `sent` of them: the answer that comes back."""
        s = socket.create_connection(("127.0.0.1", self.collector.port), timeout=10)
        try:
            s.sendall(("POST /v1/reports HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer %s\r\n"
                       "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" % (self.token, length)).encode())
            s.sendall(b" " * sent)
            return s.recv(4096).decode(errors="replace")
        finally:
            s.close()

    def test_a_body_over_256_kib_is_refused_before_it_is_read(self):
        # Only a kilobyte of the 257 announced is sent: the answer comes without waiting for the rest.
        answer = self.raw_post(257 * 1024, 1024)
        self.assertTrue(answer.startswith("HTTP/1.1 413 "), answer)
        # A chunked body has no length to judge it by.
        status, _, _ = self.collector.request(
            "POST", "/v1/reports", iter([b"{}"]), {"Authorization": "Bearer " + self.token,
                                                   "Transfer-Encoding": "chunked"})
        self.assertEqual(status, 411)

    def test_a_body_of_exactly_256_kib_is_taken(self):
        doc = self.base("exactly-256")
        body = json.dumps(doc).encode()
        body += b" " * (256 * 1024 - len(body))
        status, _, answer = self.collector.post_report(self.token, body)
        self.assertEqual(status, 201, answer)

    def test_a_report_sent_again_is_stored_once(self):
        doc = self.base("replayer")
        first = self.collector.post_report(self.token, doc)
        again = self.collector.post_report(self.token, doc)
        self.assertEqual((first[0], again[0]), (201, 200))
        self.assertEqual(json.loads(again[2]), {"id": doc["id"], "stored": False})
        runs = self.api("/v1/runs", reporter="replayer", **EVER)["runs"]
        self.assertEqual(len(runs), len(seed.family_runs(doc)))


class Hostile(CollectorCase):
    def test_hostile_names_are_stored_and_shown_inert(self):
        doc = seed.documents(day("2026-11-03"), 1, seed=3)[0]
        doc.pop("ipv4", None), doc.pop("ipv6", None), doc.pop("comparison", None)
        doc.update(seed.family_run(random.Random(1), seed.reporters(random.Random(1), 1)[0], seed.TARGETS[0], "IPv4",
                                   doc["start"], "transit"))
        state, at, _ = seed.onset_of(doc["hops"])
        self.assertEqual(state, "lossy")
        hostile = '<script>alert("owned")</script>\u2028EVIL\nAS'
        doc["hops"][at]["owner"] = hostile
        doc["hops"][at]["asn"] = "64666"
        doc["reporter"] = "<b>desk</b>"
        status, _, answer = self.collector.post_report(self.token, doc)
        self.assertEqual(status, 201, answer)
        run = self.api("/v1/runs", reporter="<b>desk</b>", **EVER)["runs"][0]
        self.assertEqual(run["onset"]["owner"], '<script>alert("owned")</script> EVIL AS')
        cookie = self.sign_in().split(";")[0]
        cases = [
            ("/?since=2026-11-03T00:00&until=2026-11-04T00:00", "&lt;script&gt;alert(&quot;owned&quot;)&lt;/script&gt; EVIL AS"),
            ("/runs?since=2026-10-20T00:00&until=2026-11-20T00:00", "&lt;b&gt;desk&lt;/b&gt;"),
            # The hop table cuts the owner to its column, as the programs do.
            ("/runs/%d" % run["id"], "&lt;script&gt;alert(&quot;owned&quot;)&lt;/"),
        ]
        for path, shown in cases:
            with self.subTest(path):
                status, headers, page = self.collector.request("GET", path, headers={"Cookie": cookie})
                self.assertEqual(status, 200)
                page = page.decode()
                self.assertIn(shown, page)
                self.assertNotIn("<script>alert", page)
                self.assertNotIn("<b>desk", page)
                self.assertNotIn("\u2028", page)


class SchemaVerdicts(CollectorCase):
    """The collector takes exactly the documents python3-jsonschema finds valid."""

    def mutations(self):
        def put(path, value):
            def f(d):
                node = d
                for k in path[:-1]:
                    node = node[k]
                node[path[-1]] = value(d) if callable(value) else value
                return d
            return f

        def drop(path):
            def f(d):
                node = d
                for k in path[:-1]:
                    node = node[k]
                del node[path[-1]]
                return d
            return f

        hop = ["hops", 2]
        responder = {"address": "203.0.113.1", "received": 3, "best": 1.0, "average": 2.0, "worst": 3.0}
        return [
            ("as made", lambda d: d),
            ("no id", drop(["id"])),
            ("an id in capitals", put(["id"], lambda d: d["id"].upper())),
            ("an id of UUID version 1", put(["id"], lambda d: d["id"][:14] + "1" + d["id"][15:])),
            ("another program", put(["program"], "velqor-other")),
            ("a version of four numbers", put(["version"], "1.7.3.1")),
            ("a version of five numbers", put(["version"], "1.7.3.1.2")),
            ("an empty reporter", put(["reporter"], "")),
            ("a reporter of 255 characters", put(["reporter"], "é" * 255)),
            ("a reporter of 256 characters", put(["reporter"], "é" * 256)),
            ("hop 0", put(hop + ["hop"], 0)),
            ("hop 255", put(hop + ["hop"], 255)),
            ("hop 256", put(hop + ["hop"], 256)),
            ("hop 3.0", put(hop + ["hop"], 3.0)),
            ("hop 3.5", put(hop + ["hop"], 3.5)),
            ("hop as text", put(hop + ["hop"], "3")),
            ("a negative count", put(hop + ["sent"], -1)),
            ("a count of 1e20", put(hop + ["sent"], 1e20)),
            ("loss 100", put(hop + ["loss"], 100)),
            ("loss 100.01", put(hop + ["loss"], 100.01)),
            ("a negative time", put(hop + ["best"], -0.5)),
            ("times null", put(hop + ["average"], None)),
            ("no AS number", put(hop + ["asn"], None)),
            ("an AS number of 10 digits", put(hop + ["asn"], "4294967295")),
            ("an AS number of 11 digits", put(hop + ["asn"], "42949672950")),
            ("an AS number with AS", put(hop + ["asn"], "AS64496")),
            ("an AS number as a number", put(hop + ["asn"], 64496)),
            ("a name of 253 characters", put(hop + ["name"], "a" * 253)),
            ("a name of 254 characters", put(hop + ["name"], "a" * 254)),
            ("16 responders", put(hop + ["responders"], [responder] * 16)),
            ("17 responders", put(hop + ["responders"], [responder] * 17)),
            ("a responder with nothing received", put(hop + ["responders"], [dict(responder, received=0)])),
            ("a field the schema does not name", put(["colour"], "red")),
            ("a hop field the schema does not name", put(hop + ["colour"], "red")),
            ("an address twice", put(["addresses"], ["192.0.2.10", "192.0.2.10"])),
            ("a start without its offset", put(["start"], "2026-10-01T12:00:00")),
            ("a start in Z", put(["start"], "2026-10-01T12:00:00Z")),
            ("a duration of 1h0m5s", put(["duration"], "1h0m5s")),
            ("a duration of 5m", put(["duration"], "5m")),
            ("a negative run time", put(["durationSeconds"], -1)),
            ("family IPv5", put(["family"], "IPv5")),
            ("no quality", put(["quality"], None)),
            ("a grade of BAD", put(["quality", "loss"], "BAD")),
            ("an empty verdict key", put(["verdict", "key"], "")),
            ("no hops at all", put(["hops"], [])),
            ("an array", lambda d: [d]),
            ("null", lambda d: None),
            ("deep nesting in a hop's name", put(hop + ["name"], [[[[[[[["x"]]]]]]]])),
        ]

    def both_mutations(self):
        def put(key, value):
            def f(d):
                d[key] = value(d) if callable(value) else value
                return d
            return f
        return [
            ("both as made", lambda d: d),
            ("IPv4 not measured", put("ipv4", None)),
            ("neither measured", lambda d: dict(d, ipv4=None, ipv6=None)),
            ("a comparison with a field of its own", put("comparison", lambda d: dict(d["comparison"], more=[1]))),
            ("a comparison without its text", put("comparison", lambda d: {k: v for k, v in d["comparison"].items()
                                                                           if k != "text"})),
            ("both with hops of their own", put("hops", [])),
        ]

    def check(self, name, doc, expect=None):
        body = json.dumps(doc).encode()
        valid = VALIDATOR.is_valid(doc)
        status, _, answer = self.collector.post_report(self.token, body)
        self.assertIn(status, (200, 201, 400), (name, answer))
        taken = status in (200, 201)
        want = valid if expect is None else expect
        self.assertEqual(taken, want, "%s: jsonschema says %s, the collector %d %s" % (name, valid, status, answer))

    def test_verdicts_match_jsonschema(self):
        rng = random.Random(5)
        single = [d for d in seed.documents(day("2026-10-01"), 60, seed=21) if "comparison" not in d]
        both = [d for d in seed.documents(day("2026-10-01"), 60, seed=22) if "comparison" in d]
        for name, mutate in self.mutations():
            with self.subTest(name):
                doc = copy.deepcopy(rng.choice(single))
                doc["id"] = fresh_id(rng)
                self.check(name, mutate(doc))
        for name, mutate in self.both_mutations():
            with self.subTest(name):
                doc = copy.deepcopy(rng.choice(both))
                doc["id"] = fresh_id(rng)
                self.check(name, mutate(doc))
        # Random changes anywhere in a document.
        values = [None, True, 0, -1, 1.5, 3.0, "", "x", "1.7.3", [], {}, 1e300, ["a"], {"key": "x", "text": "y"}]
        for i in range(250):
            doc = copy.deepcopy(rng.choice(single + both))
            doc["id"] = fresh_id(rng)
            node, key = doc, None
            while True:
                keys = list(node.keys()) if isinstance(node, dict) else list(range(len(node)))
                if not keys:
                    break
                key = rng.choice(keys)
                if not isinstance(node[key], (dict, list)) or rng.random() < 0.3:
                    break
                node = node[key]
            if key is not None and key != "id":
                if isinstance(node, dict) and rng.random() < 0.25:
                    del node[key]
                else:
                    node[key] = copy.deepcopy(rng.choice(values))
            with self.subTest("random change %d" % i):
                self.check("random change %d" % i, doc)

    def test_where_the_collector_is_stricter(self):
        rng = random.Random(6)
        doc = copy.deepcopy(next(d for d in seed.documents(day("2026-10-02"), 10, seed=23) if "comparison" not in d))
        cases = [
            # Python's re.search lets "$" match before a final line feed; the schema's patterns are
            # ECMA-262, where it does not, and neither does the collector's matcher.
            ("a version ending in a line feed", "version", "1.7.3\n"),
            # The schema checks the shape of a start; the collector needs a real moment.
            ("the 30th of February", "start", "2026-02-30T10:00:00+00:00"),
        ]
        for name, key, value in cases:
            with self.subTest(name):
                d = dict(copy.deepcopy(doc), id=fresh_id(rng), **{key: value})
                self.assertTrue(VALIDATOR.is_valid(d), name)
                self.check(name, d, expect=False)


class Viewers(CollectorCase):
    def test_who_may_read_the_api(self):
        basic = lambda user, token: "Basic " + base64.b64encode(("%s:%s" % (user, token)).encode()).decode()
        cookie = self.sign_in().split(";")[0]
        cases = [
            ("nobody", {}, 401),
            ("the viewer by Basic", {"Authorization": basic(self.viewer_name, self.viewer_token)}, 200),
            ("the viewer's token under another name", {"Authorization": basic("someone", self.viewer_token)}, 401),
            ("the viewer's token as Bearer", {"Authorization": "Bearer " + self.viewer_token}, 200),
            ("a reporter's token as Bearer", {"Authorization": "Bearer " + self.token}, 401),
            ("a session", {"Cookie": cookie}, 200),
            ("a session that was never given", {"Cookie": "velqor_session=" + "1" * 64}, 401),
        ]
        for name, headers, want in cases:
            for path in ("/v1/onsets", "/v1/runs", "/v1/hourly"):
                with self.subTest(name=name, path=path):
                    status, h, _ = self.collector.request("GET", path, headers=headers)
                    self.assertEqual(status, want)
                    if want == 401:
                        self.assertIn("Basic", h["WWW-Authenticate"])

    def test_the_health_check_needs_no_credential(self):
        status, _, body = self.collector.request("GET", "/v1/health")
        self.assertEqual((status, json.loads(body)), (200, {"database": "ok"}))

    def test_signing_in_and_out(self):
        cookie = self.sign_in()
        parts = [p.strip() for p in cookie.split(";")]
        self.assertIn("HttpOnly", parts)
        self.assertIn("SameSite=Strict", parts)
        self.assertNotIn("Secure", parts)  # plain HTTP here; the TLS test sees it set
        session = parts[0]
        self.assertEqual(self.collector.request("GET", "/", headers={"Cookie": session})[0], 200)
        # Another site's page cannot sign anyone in or out.
        for path, body in (("/login", "user=%s&token=%s" % (self.viewer_name, self.viewer_token)), ("/logout", "")):
            with self.subTest(path):
                status, _, _ = self.collector.request(
                    "POST", path, body, {"Content-Type": "application/x-www-form-urlencoded",
                                         "Origin": "http://evil.example", "Cookie": session})
                self.assertEqual(status, 403)
        self.assertEqual(self.collector.request("GET", "/", headers={"Cookie": session})[0], 200)
        status, headers, _ = self.collector.request(
            "POST", "/logout", "", {"Content-Type": "application/x-www-form-urlencoded", "Cookie": session})
        self.assertEqual((status, headers["Location"]), (303, "/login"))
        status, headers, _ = self.collector.request("GET", "/", headers={"Cookie": session})
        self.assertEqual((status, headers["Location"]), (303, "/login"))
        wrong = self.collector.request("POST", "/login", "user=%s&token=%s" % (self.viewer_name, "2" * 64),
                                       {"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(wrong[0], 401)
        self.assertIsNone(wrong[1]["Set-Cookie"])

    def test_the_database_holds_no_credential_as_given(self):
        if DB:
            self.skipTest("reads the SQLite file's bytes")
        session = self.sign_in().split(";")[0].split("=", 1)[1]
        key = self.collector.enroll_key("desk-keyed")
        enrolled = self.collector.enrolled_token(key)
        doc = seed.documents(day("2026-11-04"), 1, seed=4)[0]
        self.assertEqual(self.collector.post_report(enrolled, doc)[0], 201)
        stored = b"".join(open(self.collector.db + suffix, "rb").read()
                          for suffix in ("", "-wal") if os.path.exists(self.collector.db + suffix))
        for name, secret in (("reporter token", self.token), ("viewer token", self.viewer_token),
                             ("session", session), ("enrollment key", key), ("enrolled token", enrolled)):
            with self.subTest(name):
                self.assertEqual(len(secret), 64)
                self.assertNotIn(secret.encode(), stored)

    def test_the_page_runs_only_its_own_script(self):
        session = self.sign_in().split(";")[0]
        status, headers, page = self.collector.request("GET", "/", headers={"Cookie": session})
        policy = headers["Content-Security-Policy"]
        self.assertIn("script-src 'self'", policy)
        self.assertNotIn("unsafe-inline", policy)
        page = page.decode()
        self.assertIn('<script src="/static/page.js" defer></script>', page)
        self.assertEqual(page.count("<script"), 1)
        self.assertNotIn(" on", page.replace("\n", " ").split("<body>")[1].split(">")[0])
        status, headers, script = self.collector.request("GET", "/static/page.js")
        self.assertEqual((status, headers["Content-Type"].split(";")[0]), (200, "text/javascript"))


class SeededDay(CollectorCase):
    def test_the_onset_table_is_what_the_seeds_imply(self):
        start = day("2026-12-15")
        docs = seed.documents(start, 240, seed=11)
        # Each customer's program enrolls and posts from the customer's own address.
        self.assertEqual(self.collector.post_as_installations(self.collector.enroll_key("desk-seeded"), docs), [])
        got = self.api("/v1/onsets", since=str(start), until=str(start + 86400))["onsets"]
        want = seed.onset_table(docs, start, start + 86400)
        iso = lambda t: datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
        link = lambda r: (r["link"]["from"] or "", r["link"]["to"]) if r["link"] else ("", "")
        self.assertEqual(
            [(r["network"], r["ownNetworks"], link(r), r["reporters"], r["sourceNetworks"], r["runs"], r["medianLoss"],
              r["firstSeen"], r["lastSeen"], r["verdicts"]) for r in got],
            [(r["network"], r["own"], (r["from"], r["to"]), r["reporters"], r["networks"], r["runs"], r["median"],
              iso(r["first"]), iso(r["last"]), r["verdicts"]) for r in want])
        # A run's link reads as its onset row's: null for the customer's computer, "LAN", an address.
        runs = self.api("/v1/runs", since=str(start), until=str(start + 86400), limit="1000")["runs"]
        self.assertEqual(len(runs), sum(len(seed.family_runs(d)) for d in docs))
        key = lambda network, link: (network, json.dumps(link))
        self.assertEqual({key(r["onset"]["network"], r["onset"]["link"]) for r in runs if r["onset"]},
                         {key(r["network"], r["link"]) for r in got})
        self.assertIn("LAN", {r["onset"]["link"]["from"] for r in runs if r["onset"] and r["onset"]["link"]})
        # The evening's broken transit link is the top row, with the most reporters.
        self.assertEqual((got[0]["network"], got[0]["link"]), ("AS64510", {"from": "198.18.0.1", "to": "198.18.0.5"}))
        hourly = self.api("/v1/hourly", since=str(start), until=str(start + 86400))
        runs = sum(len(seed.family_runs(d)) for d in docs)
        self.assertEqual(sum(h["clean"] + h["lossy"] + h["silent"] for h in hourly["hours"]), runs)


def transit_docs(count, start, names):
    """`count` reports of one lossy run whose loss begins on CARRIER-X's inner link, each with a fresh id,
    a start a minute after the last, and the next name of `names`."""
    rng = random.Random(8)
    who = seed.reporters(rng, 1)[0]
    while True:
        run = seed.family_run(rng, who, seed.TARGETS[0], "IPv4", seed.local_start(start, 0), "transit")
        state, at, clean = seed.onset_of(run["hops"])
        if state == "lossy" and run["hops"][at]["address"] == "198.18.0.5" and clean is not None and \
                run["hops"][clean]["address"] == "198.18.0.1":
            break
    docs = []
    for i in range(count):
        doc = {"id": fresh_id(rng), "program": "velqor-diag", "version": "1.7.3", "reporter": names[i % len(names)]}
        doc.update(copy.deepcopy(run), start=seed.local_start(start + 60 * i, 0))
        docs.append(doc)
    return docs


class Enrollment(CollectorCase):
    # Small limits, so that reaching them takes a handful of requests.
    args = ("--enrolls-per-address", "3", "--enrolls-per-key", "6", "--reports-per-token", "5")

    def test_a_key_buys_a_working_token_and_nothing_else_does(self):
        key = self.collector.enroll_key("desk-enroll")
        bearer = lambda secret: {"Authorization": "Bearer " + secret, "Content-Type": "application/json"}
        good = json.dumps({"program": "velqor-diag", "version": "1.7.3", "reporter": "desk"}).encode()
        cases = [
            # (name, headers, body, status)
            ("no key", {"Content-Type": "application/json"}, good, 401),
            ("a key no one was given", bearer("0" * 64), good, 401),
            ("a reporter token is no key", bearer(self.token), good, 401),
            ("a viewer token is no key", bearer(self.viewer_token), good, 401),
            ("not JSON", bearer(key), b'{"program": ', 400),
            ("JSON that is no object", bearer(key), b'["velqor-diag"]', 400),
            ("a program that is no text", bearer(key), b'{"program": 7}', 400),
            ("a reporter of 256 bytes", bearer(key), json.dumps({"reporter": "r" * 256}).encode(), 400),
            ("a body over 8 KiB", bearer(key), json.dumps({"reporter": "r", "more": "x" * 8192}).encode(), 413),
            ("a compressed body", dict(bearer(key), **{"Content-Encoding": "gzip"}), good, 415),
            ("a body without a length", dict(bearer(key), **{"Transfer-Encoding": "chunked"}), iter([good]), 411),
        ]
        for name, headers, body, want in cases:
            with self.subTest(name):
                status, h, answer = self.collector.request("POST", "/v1/enroll", body, headers, source="127.0.3.1")
                self.assertEqual(status, want, answer)
                reason = json.loads(answer)["error"]
                self.assertTrue(reason and "\n" not in reason and key not in reason, reason)
                if want == 401 and "Authorization" in headers:
                    self.assertEqual(h["WWW-Authenticate"], 'Bearer realm="velqor-collect", error="invalid_token"')
        # Every field is optional, and fields a newer program adds are let through.
        for body in ({}, {"program": "velqor-diag", "os": "Windows 11"}):
            with self.subTest(body=body):
                status, _, answer = self.collector.enroll(key, body, source="127.0.3.2")
                self.assertEqual(status, 201, answer)
                token = json.loads(answer)["token"]
                self.assertRegex(token, "^[0-9a-f]{64}$")
                doc = seed.documents(day("2026-11-05"), 1, seed=len(body))[0]
                self.assertEqual(self.collector.post_report(token, doc)[0], 201)
        # A removed key enrolls no more; the tokens it made keep reporting.
        self.collector.command("enroll-key", "remove", "desk-enroll")
        status, h, _ = self.collector.enroll(key, source="127.0.3.3")
        self.assertEqual(status, 401)
        self.assertIn('error="invalid_token"', h["WWW-Authenticate"])
        doc = seed.documents(day("2026-11-05"), 1, seed=9)[0]
        self.assertEqual(self.collector.post_report(token, doc)[0], 201)
        with open(self.collector.log_path, errors="replace") as log:
            self.assertNotIn(key, log.read())

    def test_enrolled_tokens_are_revoked_one_by_one_or_with_their_key(self):
        key = self.collector.enroll_key("desk-revoke")
        tokens = [self.collector.enrolled_token(key, source="127.0.6.%d" % i) for i in range(1, 4)]
        name = lambda token: "desk-revoke:" + hashlib.sha256(token.encode()).hexdigest()[:16]
        # The hand-made tokens are listed as before; --all adds the enrolled ones by their names.
        hand = self.collector.command("token", "list")
        listed = self.collector.command("token", "list", "--all").splitlines()
        self.assertEqual(listed[:len(hand.splitlines())], hand.splitlines())
        self.assertLessEqual({name(t) for t in tokens}, {line.split("\t")[0] for line in listed})
        # None of them has reported yet, so none is in the collector's memory: each is refused at once.
        doc = seed.documents(day("2026-11-07"), 1, seed=21)[0]
        self.collector.command("token", "remove", name(tokens[0]))
        self.assertEqual(self.collector.post_report(tokens[0], doc)[0], 401)
        self.collector.command("enroll-key", "remove", "desk-revoke", "--tokens")
        for token in tokens[1:]:
            self.assertEqual(self.collector.post_report(token, doc)[0], 401)
        self.assertEqual(self.collector.enroll(key, source="127.0.6.9")[0], 401)
        self.assertEqual(self.collector.post_report(self.token, doc)[0], 201)

    def test_enrollments_are_limited_per_address_and_per_key(self):
        key = self.collector.enroll_key("desk-limited")
        other = self.collector.enroll_key("desk-other")

        def refused(status, headers, answer, what):
            self.assertEqual(status, 429, answer)
            wait = int(headers["Retry-After"])
            self.assertTrue(0 < wait <= 3600, wait)
            self.assertIn(what, json.loads(answer)["error"])
        # Three from one address, then that address waits; another address of the same /24 does not.
        for _ in range(3):
            self.assertEqual(self.collector.enroll(key, source="127.0.4.1")[0], 201)
        refused(*self.collector.enroll(key, source="127.0.4.1"), "this address")
        refused(*self.collector.enroll(other, source="127.0.4.1"), "this address")
        # Six with one key, then the key waits wherever it comes from; another key does not.
        for source in ("127.0.4.2", "127.0.4.3", "127.0.4.4"):
            self.assertEqual(self.collector.enroll(key, source=source)[0], 201)
        refused(*self.collector.enroll(key, source="127.0.4.5"), "this enrollment key")
        self.assertEqual(self.collector.enroll(other, source="127.0.4.5")[0], 201)

    def test_each_token_is_limited_and_no_other_with_it(self):
        key = self.collector.enroll_key("desk-busy")
        first, second = (self.collector.enrolled_token(key, source=s) for s in ("127.0.5.1", "127.0.5.2"))
        docs = seed.documents(day("2026-11-06"), 8, seed=12)
        for d in docs[:5]:
            self.assertEqual(self.collector.post_report(first, d)[0], 201)
        status, headers, answer = self.collector.post_report(first, docs[5])
        self.assertEqual(status, 429, answer)
        # Five an hour: the next one in twelve minutes.
        self.assertTrue(700 <= int(headers["Retry-After"]) <= 720, headers["Retry-After"])
        # Refused before it is read: not even a document that is no report gets further.
        self.assertEqual(self.collector.post_report(first, b"not json")[0], 429)
        self.assertEqual(self.collector.post_report(second, docs[6])[0], 201)
        self.assertEqual([r["report"] for r in self.all_runs() if r["report"] == docs[5]["id"]], [])


class CountedPerToken(CollectorCase):
    args = ()  # the limits as they come

    def onset(self, start):
        rows = self.api("/v1/onsets", since=str(start), until=str(start + 86400))["onsets"]
        row = [r for r in rows if r["network"] == "AS64510"]
        self.assertEqual(len(row), 1, rows)
        return row[0]

    def test_forged_names_do_not_make_reporters_and_networks_count_per_24(self):
        start = day("2026-11-10")
        key = self.collector.enroll_key("desk-counted")
        forger = self.collector.enrolled_token(key, source="127.0.1.10")
        names = ["customer-%04d" % i for i in range(40)]
        docs = transit_docs(43, start, names)
        for d in docs[:40]:
            status, _, answer = self.collector.post_report(forger, d, source="127.0.1.10")
            self.assertEqual(status, 201, answer)
        row = self.onset(start)
        self.assertEqual((row["runs"], row["reporters"], row["sourceNetworks"]), (40, 1, 1))
        # A second installation in the same /24, then a third in another.
        steps = [("127.0.1.20", 2, 1), ("127.0.2.30", 3, 2)]
        for i, (source, reporters, networks) in enumerate(steps):
            token = self.collector.enrolled_token(key, source=source)
            self.assertEqual(self.collector.post_report(token, docs[40 + i], source=source)[0], 201)
            row = self.onset(start)
            self.assertEqual((row["reporters"], row["sourceNetworks"]), (reporters, networks), source)
        hourly = self.api("/v1/hourly", since=str(start), until=str(start + 86400))["networks"]
        self.assertEqual([(n["network"], n["reporters"], n["sourceNetworks"]) for n in hourly], [("AS64510", 3, 2)])
        # The names are still what a run shows and the runs are filtered by.
        runs = self.api("/v1/runs", reporter="customer-0039", since=str(start), until=str(start + 86400))["runs"]
        self.assertEqual([r["reporter"] for r in runs], ["customer-0039"])
        cookie = self.sign_in().split(";")[0]
        page = self.collector.request("GET", "/?since=%d&until=%d" % (start, start + 86400),
                                      headers={"Cookie": cookie})[2].decode()
        self.assertIn("<th>Source networks</th>", page)
        self.assertIn('<td class="sources">2</td>', page)


class HandMadeTokens(CollectorCase):
    args = ()  # the limits as they come

    def test_a_hand_made_token_is_not_limited(self):
        # A fleet may share one token made by hand (as the programs were set up before enrollment): the
        # limit per token would refuse the whole fleet's reports beyond one installation's.
        doc = seed.documents(day("2026-11-12"), 1, seed=14)[0]
        statuses = [self.collector.post_report(self.token, doc)[0] for _ in range(130)]
        self.assertEqual((statuses[0], set(statuses[1:])), (201, {200}))


class DefaultWindow(CollectorCase):
    def test_without_a_window_the_last_24_hours_are_read(self):
        now = int(time.time())
        docs = [d for d in seed.documents(day("2026-10-05"), 20, seed=31) if "comparison" not in d][:2]
        for doc, ago in zip(docs, (2 * 3600, 30 * 3600)):
            doc.update(reporter="window-desk", start=seed.local_start(now - ago, 0))
            status, _, answer = self.collector.post_report(self.token, doc)
            self.assertEqual(status, 201, answer)
        runs = self.api("/v1/runs", reporter="window-desk")["runs"]
        self.assertEqual([r["report"] for r in runs], [docs[0]["id"]])
        window = self.api("/v1/onsets")["window"]
        parse = lambda t: int(datetime.datetime.strptime(t, "%Y-%m-%dT%H:%M:%SZ")
                              .replace(tzinfo=datetime.timezone.utc).timestamp())
        self.assertEqual(parse(window["until"]) - parse(window["since"]), 86400)
        self.assertLess(abs(parse(window["until"]) - now), 120)

    def test_the_window_a_query_names(self):
        auth = {"Authorization": "Basic " + base64.b64encode(
            ("%s:%s" % (self.viewer_name, self.viewer_token)).encode()).decode()}
        cases = [
            # (query as sent, status, the window's since)
            ("since=2026-12-15T18:00+02:00&until=2026-12-16T00:00", 200, "2026-12-15T16:00:00Z"),
            ("since=2026-12-15T18:00%2B02:00&until=2026-12-16T00:00", 200, "2026-12-15T16:00:00Z"),
            ("since=2026-12-15T18:00:30-01:00&until=2026-12-16T00:00", 200, "2026-12-15T19:00:30Z"),
            ("since=2026-11-15T00:00&until=2026-12-16T00:00", 200, "2026-11-15T00:00:00Z"),
            ("since=2026-11-14T23:59&until=2026-12-16T00:00", 400, None),
            ("since=0&until=4102444800", 400, None),
            ("since=0001-01-01T00:00&until=0001-01-02T00:00", 400, None),
            ("since=9999-12-31T00:00&until=253402300800", 400, None),
            ("since=2026-12-16T00:00&until=2026-12-15T00:00", 400, None),
        ]
        for query, want, since in cases:
            with self.subTest(query):
                status, _, body = self.collector.request("GET", "/v1/onsets?" + query, headers=auth)
                self.assertEqual(status, want, body)
                if since:
                    self.assertEqual(json.loads(body)["window"]["since"], since)
                else:
                    self.assertTrue(json.loads(body)["error"])


class Tls(unittest.TestCase):
    def test_over_https_the_cookie_is_secure(self):
        scratch = tempfile.mkdtemp(prefix="zelk-collect-tls-")
        try:
            cert, key = os.path.join(scratch, "cert.pem"), os.path.join(scratch, "key.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                            "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
                            "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
            c = Collector(BINARY, os.path.join(scratch, "reports.db"), os.path.join(scratch, "log"), tls=(cert, key))
            viewer = c.viewer("support")
            c.start()
            try:
                status, headers, _ = c.request("POST", "/login", "user=support&token=" + viewer,
                                               {"Content-Type": "application/x-www-form-urlencoded"})
                self.assertEqual(status, 303)
                self.assertIn("Secure", [p.strip() for p in headers["Set-Cookie"].split(";")])
                self.assertTrue(headers["Set-Cookie"].startswith("__Host-velqor_session="), headers["Set-Cookie"])
                self.assertIn("max-age", headers["Strict-Transport-Security"])
                session = headers["Set-Cookie"].split(";")[0]
                self.assertEqual(c.request("GET", "/", headers={"Cookie": session})[0], 200)
            finally:
                c.stop()
        finally:
            subprocess.run(["rm", "-rf", scratch])


class BehindAProxy(unittest.TestCase):
    """A TLS-terminating proxy on this address is trusted; it says the client came over HTTPS."""

    def test_the_cookie_is_secure_when_a_trusted_proxy_says_https(self):
        scratch = tempfile.mkdtemp(prefix="zelk-collect-proxy-")
        try:
            cases = [
                # (trusted proxies, headers of the request, the cookie's name, Secure and HSTS)
                (["127.0.0.1"], {"X-Forwarded-Proto": "https"}, "__Host-velqor_session", True),
                (["127.0.0.1"], {"X-Forwarded-Proto": "http"}, "velqor_session", False),
                (["127.0.0.1"], {}, "velqor_session", False),
                (["127.0.0.9"], {"X-Forwarded-Proto": "https"}, "velqor_session", False),
                ([], {"X-Forwarded-Proto": "https"}, "velqor_session", False),
            ]
            for i, (proxies, extra, name, secure) in enumerate(cases):
                with self.subTest(proxies=proxies, headers=extra):
                    options = [a for p in proxies for a in ("--trust-proxy", p)]
                    c = Collector(BINARY, os.path.join(scratch, "reports%d.db" % i), os.path.join(scratch, "log"),
                                  options=options)
                    viewer = c.viewer("support")
                    c.start()
                    try:
                        # The browser's Origin is the proxy's, https:// when it says so.
                        origin = ("https://" if secure else "http://") + "collect.example"
                        headers = dict(extra, **{"Content-Type": "application/x-www-form-urlencoded",
                                                 "Origin": origin, "Host": "collect.example"})
                        status, h, _ = c.request("POST", "/login", "user=support&token=" + viewer, headers)
                        self.assertEqual(status, 303)
                        cookie = h["Set-Cookie"]
                        self.assertTrue(cookie.startswith(name + "="), cookie)
                        self.assertEqual("Secure" in [p.strip() for p in cookie.split(";")], secure)
                        self.assertEqual(h["Strict-Transport-Security"] is not None, secure)
                        page = c.request("GET", "/", headers=dict(extra, Cookie=cookie.split(";")[0]))
                        self.assertEqual(page[0], 200)
                    finally:
                        c.stop()
        finally:
            subprocess.run(["rm", "-rf", scratch])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BINARY = os.path.abspath(sys.argv[1])
    DB = sys.argv[2] if len(sys.argv) > 2 else None
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=1)
