#!/usr/bin/python3
"""The collector's page in a real browser (Debian's chromium, headless, through chromedriver): sign in,
the onset table of a seeded day as the seeds imply it (reporters per token, source networks per /24),
the charts drawn, a filter that narrows the runs, a run's hop table and assessment, and a hostile AS
name shown as inert text.

    browser_test.py COLLECTOR [--screenshot FILE]

Run it inside a network namespace with only loopback (tests/collect/run.sh does): the browser then
reaches nothing but the collector."""
import argparse
import datetime
import json
import os
import random
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import seed  # noqa: E402
from collector import Collector  # noqa: E402

DAY = "2026-12-15"
HOSTILE = '<script>window.owned=1</script><img src=x onerror="window.owned=2">\u2028EVIL\nAS'


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def utc(t):
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S")


def hostile_doc(start):
    rng = random.Random(99)
    who = dict(seed.reporters(rng, 1)[0], name="hostile-desk")
    run = seed.family_run(rng, who, seed.TARGETS[2], "IPv4", seed.local_start(start + 20 * 3600, 0), "transit")
    _, at, _ = seed.onset_of(run["hops"])
    run["hops"][at].update(owner=HOSTILE, asn="64666")
    doc = {"id": "0b6f1f2e-3c4d-4e5f-8a9b-0c1d2e3f4a5b", "program": "velqor-diag", "version": "1.7.3",
           "reporter": who["name"]}
    doc.update(run)
    return doc


def seed_day(c, key, start):
    """The seeded day as the customers' programs post it: each enrolls with the key from its own address."""
    docs = seed.documents(start, 260, seed=17)
    errors = c.post_as_installations(key, docs, threads=4)
    check(not errors, "seeding failed: %s" % errors[:3])
    return docs


def browser(profile):
    opts = webdriver.ChromeOptions()
    opts.binary_location = "/usr/bin/chromium"
    for a in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage", "--no-sandbox",
              "--user-data-dir=" + profile, "--window-size=1280,1100", "--lang=en-US"):
        opts.add_argument(a)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)


def table_rows(driver, table):
    rows = []
    for tr in driver.find_elements(By.CSS_SELECTOR, "#%s tbody tr" % table):
        cells = {td.get_attribute("class"): td for td in tr.find_elements(By.TAG_NAME, "td")}
        rows.append(cells)
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("collector")
    ap.add_argument("--screenshot")
    a = ap.parse_args()
    scratch = tempfile.mkdtemp(prefix="zelk-collect-browser-")
    c = Collector(os.path.abspath(a.collector), os.path.join(scratch, "reports.db"),
                  os.path.join(scratch, "collector.log"))
    driver = None
    try:
        token, key, viewer = c.token("desk-app"), c.enroll_key("desk-app"), c.viewer("support")
        c.start()
        start = int(datetime.datetime.fromisoformat(DAY).replace(tzinfo=datetime.timezone.utc).timestamp())
        docs = seed_day(c, key, start)
        base = "http://127.0.0.1:%d" % c.port
        driver = browser(os.path.join(scratch, "profile"))
        wait = WebDriverWait(driver, 20)

        # Sign in: the page sends a visitor without a session to the form.
        driver.get(base + "/")
        check(driver.current_url.endswith("/login"), "no session, no page: " + driver.current_url)
        driver.find_element(By.NAME, "user").send_keys("support")
        driver.find_element(By.NAME, "token").send_keys(viewer)
        driver.find_element(By.CSS_SELECTOR, "form.login button").click()
        wait.until(lambda d: d.current_url.rstrip("/") == base)

        # The seeded day's onset table, row for row as the seeds imply it.
        driver.get(base + "/?since=%sT00:00&until=2026-12-16T00:00" % DAY)
        wait.until(lambda d: d.find_element(By.ID, "charts").get_attribute("data-drawn") == "yes")
        want = seed.onset_table(docs, start, start + 86400)
        got = table_rows(driver, "onsets")
        check(len(got) == len(want), "%d rows shown, %d expected" % (len(got), len(want)))
        for g, w in zip(got, want):
            shown = (g["network"].text, g["link"].text, int(g["reporters"].text), int(g["sources"].text),
                     int(g["runs"].text), g["loss"].text, g["first"].text, g["last"].text, g["verdicts"].text)
            origin = {"": "client", "LAN": "customer LAN"}.get(w["from"], w["from"])
            shown_link = "inside each customer's own network" if w["own"] else "%s → %s" % (origin, w["to"])
            expected = (w["network"], shown_link, w["reporters"], w["networks"], w["runs"],
                        "%.1f" % w["median"], utc(w["first"]), utc(w["last"]), ", ".join(w["verdicts"]))
            check(shown == expected, "row %s, expected %s" % (shown, expected))
        check(got[0]["network"].text == "AS64510" and got[0]["link"].text == "198.18.0.1 → 198.18.0.5",
              "the broken transit link is not on top")
        headings = [th.text for th in driver.find_elements(By.CSS_SELECTOR, "#onsets thead th")]
        check(headings[3:5] == ["Reporters", "Source networks"], "the columns: %s" % headings)
        check(int(got[0]["sources"].text) > 1, "the transit link's reports came from one network")
        check(len(driver.find_elements(By.CSS_SELECTOR, "#chart-runs rect")) > 24, "no bars in the runs chart")
        check(len(driver.find_elements(By.CSS_SELECTOR, "#chart-networks polyline")) >= 3, "no network lines")

        if a.screenshot:
            driver.set_window_size(1280, 1480)
            driver.execute_script("window.scrollTo(0, 0)")
            driver.save_screenshot(a.screenshot)
            # A few colours are enough for a page of text and flat charts: a third of the bytes.
            subprocess.run(["convert", a.screenshot, "+dither", "-colors", "32", "PNG8:" + a.screenshot], check=False)
            driver.set_window_size(1280, 1100)

        # A hostile name: shown as the text it is, on one line, and nothing of it ran.
        docs.append(hostile_doc(start))
        status, _, answer = c.post_report(token, docs[-1])
        check(status == 201, "the hostile report: %d %s" % (status, answer))
        driver.refresh()
        hostile = [r for r in table_rows(driver, "onsets") if r["network"].text == "AS64666"]
        check(len(hostile) == 1, "the hostile network's row is missing")
        owner = hostile[0]["owner"]
        check(owner.text == HOSTILE.replace("\u2028", " ").replace("\n", " "), "shown as: %r" % owner.text)
        check("\n" not in owner.text and "\u2028" not in owner.text, "the name breaks its line")
        check(not owner.find_elements(By.XPATH, "./*"), "the name became markup")
        check(driver.execute_script("return window.owned") is None, "the hostile name's script ran")
        check(len(driver.find_elements(By.TAG_NAME, "script")) == 1, "a script element came from the data")

        # A filter narrows the runs.
        driver.get(base + "/runs?since=%sT00:00&until=2026-12-16T00:00&limit=1000" % DAY)
        everyone = table_rows(driver, "runs")
        runs = sum(len(seed.family_runs(d)) for d in docs)
        check(len(everyone) == runs, "%d runs listed of %d" % (len(everyone), runs))
        busiest = max(set(d["reporter"] for d in docs), key=lambda r: sum(d["reporter"] == r for d in docs))
        field = driver.find_element(By.NAME, "reporter")
        field.clear()
        field.send_keys(busiest)
        driver.find_element(By.CSS_SELECTOR, "form.filter button").click()
        wait.until(lambda d: "reporter=" in d.current_url)
        mine = table_rows(driver, "runs")
        expected = sum(len(seed.family_runs(d)) for d in docs if d["reporter"] == busiest)
        check(len(mine) == expected and all(r["reporter"].text == busiest for r in mine),
              "the filter shows %d runs, %d expected" % (len(mine), expected))

        # A run opens with its hop table and assessment as the programs show them.
        first = driver.find_element(By.CSS_SELECTOR, "#runs tbody tr a")
        first.click()
        wait.until(lambda d: d.find_elements(By.ID, "rows"))
        table = driver.find_element(By.ID, "rows").text.split("\n")
        check(table[0].split() == ["Nr", "Hostname", "Owner", "/", "Network", "Loss%", "Sent", "Recv", "Best", "Avrg",
                                   "Worst", "Last", "Jit"], "hop table header: %r" % table[0])
        check([int(line.split()[0]) for line in table[1:]] == list(range(1, len(table))), "hop numbers")
        assessment = driver.find_element(By.ID, "assessment").text
        check(assessment.startswith("VELQOR PATH DIAGNOSTIC — ASSESSMENT RESULT\n" + "=" * 60), assessment[:80])
        for section in ("OVERALL ASSESSMENT", "CONNECTION QUALITY", "LOSS ANALYSIS (PER HOP)", "RECOMMENDATION"):
            check("\n%s\n" % section in assessment, "no %s section" % section)
        # The hostile run's hop table keeps one line per hop.
        driver.get(base + "/runs?reporter=hostile-desk&since=%sT00:00&until=2026-12-16T00:00" % DAY)
        driver.find_element(By.CSS_SELECTOR, "#runs tbody tr a").click()
        wait.until(lambda d: d.find_elements(By.ID, "rows"))
        lines = driver.find_element(By.ID, "rows").text.split("\n")
        check(len(lines) == len(docs[-1]["hops"]) + 1, "the hostile run's table has %d lines" % len(lines))
        check(driver.execute_script("return window.owned") is None, "the hostile name's script ran on the run page")

        print("browser: signed in; %d onset rows as the seeds imply; charts drawn; the filter narrowed %d runs "
              "to %d; a run's table and assessment shown; the hostile name inert" % (len(got), runs, len(mine)))
    finally:
        if driver:
            driver.quit()
        c.stop()
        subprocess.run(["rm", "-rf", scratch])


if __name__ == "__main__":
    main()
