#!/usr/bin/python3
"""Response times of the collector's page and API on a filled store, for the benchmark (not a test).

    ZELK_BENCH_VIEWER=TOKEN bench_queries.py PORT VIEWER LAST_DAY [REPEATS]
                            LAST_DAY: seconds since 1970, the last day of the filled period; the
                            viewer's token comes in the environment, not where ps shows it"""
import base64
import http.client
import os
import statistics
import sys
import time


def main():
    port, user, last = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    token = os.environ["ZELK_BENCH_VIEWER"]
    repeats = int(sys.argv[4]) if len(sys.argv) > 4 else 10
    auth = {"Authorization": "Basic " + base64.b64encode(("%s:%s" % (user, token)).encode()).decode()}
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    c.request("POST", "/login", "user=%s&token=%s" % (user, token), {"Content-Type": "application/x-www-form-urlencoded"})
    r = c.getresponse()
    r.read()
    cookie = {"Cookie": r.headers["Set-Cookie"].split(";")[0]}
    day = "since=%d&until=%d" % (last, last + 86400)
    week = "since=%d&until=%d" % (last - 6 * 86400, last + 86400)
    month = "since=%d&until=%d" % (last - 29 * 86400, last + 86400)
    cases = [
        ("GET /v1/onsets, a day", "/v1/onsets?" + day, auth),
        ("GET /v1/onsets, a week", "/v1/onsets?" + week, auth),
        ("GET /v1/onsets, 30 days (every run)", "/v1/onsets?" + month, auth),
        ("GET /v1/hourly, a day", "/v1/hourly?" + day, auth),
        ("GET /v1/runs, a day (latest 200)", "/v1/runs?" + day, auth),
        ("GET /v1/runs, one reporter, 30 days", "/v1/runs?reporter=customer-4242&" + month, auth),
        ("GET /v1/runs, one verdict, a day", "/v1/runs?verdict=TRANSIT&" + day, auth),
        ("GET / (the page), a day", "/?" + day, cookie),
        ("GET / (the page), 30 days", "/?" + month, cookie),
        ("GET /runs (the page), a day", "/runs?" + day, cookie),
    ]
    print("%-40s %10s %10s %10s" % ("request", "median ms", "max ms", "bytes"))
    for name, path, headers in cases:
        times, size = [], 0
        for i in range(repeats + 1):
            t = time.perf_counter()
            c.request("GET", path, headers=headers)
            r = c.getresponse()
            body = r.read()
            if r.status != 200:
                sys.exit("%s: %d %s" % (path, r.status, body[:200]))
            if i:  # the first warms the caches
                times.append((time.perf_counter() - t) * 1000)
            size = len(body)
        print("%-40s %10.1f %10.1f %10d" % (name, statistics.median(times), max(times), size))


if __name__ == "__main__":
    main()
