#!/usr/bin/env python3
"""The real window, under Wine on Xvfb, driven as a person would: xdotool types and clicks, and the
window is read back through its control texts (wintext.exe) and the clipboard (xclip).

Runs inside the lab's client namespace (tests/gui/run.sh sets it up): the lab path, the lab DNS,
and the HTTP stub as update site and Telegram stand-in on 127.0.0.1:8765.
"""

import hashlib
import json
import struct
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

from app_version import VERSION

EXE = os.environ["ZELK_GUI_EXE"]            # the program, built to post to the stand-in
WINTEXT = os.environ["ZELK_GUI_WINTEXT"]    # wintext.exe
FAKE_BUILD = os.environ["ZELK_GUI_FAKE_BUILD"]
STUB_DIR = os.environ["ZELK_GUI_STUB_DIR"]  # files the stub serves; posts.jsonl lands here
SHOTS = os.environ["ZELK_GUI_SHOTS"]        # screenshots go here
SIGNED_EXE = os.environ.get("ZELK_GUI_SIGNED_EXE", "")  # the same program, built with a public key
SIGNING_KEY = os.environ.get("ZELK_GUI_SIGNING_KEY", "")  # its private key, made for the test run
OTHER_KEY = os.environ.get("ZELK_GUI_OTHER_KEY", "")      # a key the build does not trust
PLANTED_DLL = os.environ.get("ZELK_GUI_PLANTED_DLL", "")  # leaves a marker beside itself when loaded
DLL_PROBE = os.environ.get("ZELK_GUI_DLL_PROBE", "")      # loads a DLL by name the ordinary way
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LAB = os.environ.get("ZELK_GUI_LAB", "")        # tests/lab/lab.sh
LAB_ID = os.environ.get("ZELK_GUI_LAB_ID", "")  # the lab this session brought up
COLLECT = os.environ.get("ZELK_GUI_COLLECT", "")  # the native velqor-collect the window posts to
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from http_stub import png_problem  # noqa: E402 - the stand-in's own PNG check
PORT = 8765
DASH, ELL = "\u2014", "\u2026"
TITLE = "Velqor Path Diagnostic Tool  v" + VERSION
# The hops' names the lab's DNS gives (tests/lab/dnsmasq.conf); the hostile ones are none.
NAMES = ["gw.customer.zelk.test", "cgnat-1.isp.zelk.test", "ae-3.r21.ams01.isp.zelk.test", "", "", "", "dual.zelk.test"]
LATEST = "You are on the latest version (v" + VERSION + "). Type a host/IP, then click Start."
CONTINUING = " continuing on v" + VERSION + ". Type a host/IP, then click Start."


def sh(*args, timeout=30, **kw):
    try:
        return subprocess.run(list(args), capture_output=True, text=True, encoding="utf-8", errors="replace",
                              timeout=timeout, **kw)
    except subprocess.TimeoutExpired:
        return subprocess.CompletedProcess(list(args), 124, "", "timed out")


def wait_for(what, fn, timeout=60.0, step=0.2):
    """Polls fn until it gives something true. The limits tell a hang from a slow start on a loaded
    machine; they are no speed claim."""
    end = time.time() + timeout
    last = None
    while time.time() < end:
        last = fn()
        if last:
            return last
        time.sleep(step)
    shown = ui_state()
    raise AssertionError(f"timed out waiting for {what}; last seen: {last!r}; window: {shown}")


def ui_state():
    w = main_window()
    if not w:
        return "no main window"
    return "; ".join(f"{c['class']}/{c['id']}/{'on' if c['enabled'] else 'off'}: {c['text'][:100]}"
                     for c in w["controls"] if c["class"] != "SysHeader32")


def windows():
    """Top-level windows of ours: a list of (class, title, controls), controls as dicts."""
    out = sh("wine", WINTEXT).stdout
    result = []
    for line in out.splitlines():
        f = line.split("\t")
        if f[0] == "window":
            result.append({"class": f[1], "rect": f[2], "title": f[3] if len(f) > 3 else "", "controls": [],
                           "cells": {}, "rows": {}})
        elif f[0] == "client" and result:
            result[-1]["client"] = tuple(int(v) for v in f[1].split(","))
        elif f[0] == "row" and result and len(f) >= 3:
            result[-1]["rows"][int(f[1])] = tuple(int(v) for v in f[2].split(","))
        elif f[0] == "cell" and result and len(f) >= 3:
            result[-1]["cells"][(int(f[1]), int(f[2]))] = f[3] if len(f) > 3 else ""
        elif result and len(f) >= 4:
            text = f[4] if len(f) > 4 else ""
            text = text.replace("\\r", "\r").replace("\\n", "\n").replace("\\t", "\t")
            result[-1]["controls"].append({"class": f[0], "id": int(f[1]), "enabled": f[2] == "1", "rect": f[3],
                                           "text": text})
    return result


def main_window():
    for w in windows():
        if w["class"] == "ZELKMonitorWindow":
            return w
    return None


class Ui:
    """The controls of the main window by their role."""

    def __init__(self, w):
        c = w["controls"]
        statics = [x for x in c if x["class"] == "Static"]
        buttons = {x["id"]: x for x in c if x["class"] == "Button"}
        self.title = w["title"]
        self.host = next(x for x in c if x["class"] == "Edit")
        self.start, self.exit, self.copy = buttons[100], buttons[101], buttons[102]
        self.update, self.assess = buttons[103], buttons[104]
        self.status, self.verdict, self.footer = statics[1]["text"], statics[2]["text"], statics[3]["text"]


def ui():
    w = main_window()
    return Ui(w) if w else None


def grid_rows(w):
    """The grid's cell texts as the window shows them, row by row."""
    cells = w["cells"]
    rows = 1 + max((r for r, _ in cells), default=-1)
    return [[cells.get((r, c), "") for c in range(12)] for r in range(rows)]


def px(v, dpi=96):
    """A 96-DPI length at another DPI, rounded as MulDiv rounds."""
    return (v * dpi + 48) // 96


def check_layout(w, dpi=96):
    """The main window's controls where its layout rule puts them for the client area's size."""
    s = lambda v: px(v, dpi)  # noqa: E731
    cx, cy, width, height = w["client"]
    at = {}
    for c in w["controls"]:
        x, y, cw, ch = (int(v) for v in c["rect"].split(","))
        at[(c["class"], c["id"], c["text"][:12])] = (x - cx, y - cy, cw, ch)
    byid = {c["id"]: at[(c["class"], c["id"], c["text"][:12])] for c in w["controls"] if c["class"] == "Button"}
    assert byid[101] == (width - s(124), s(10), s(110), s(28)), byid[101]  # Exit
    assert byid[103] == (width - s(242), s(10), s(110), s(28)), byid[103]  # Update
    grid = next(v for k, v in at.items() if k[0] == "SysListView32")
    assert grid == (s(14), s(80), width - s(28), max(height - s(172), s(60))), (grid, width, height)
    statics = [v for k, v in at.items() if k[0] == "Static"]
    assert (s(14), height - s(84), width - s(28), s(18)) in statics, statics  # status
    assert (s(14), height - s(64), width - s(28), s(38)) in statics, statics  # verdict
    assert (s(14), height - s(22), width - s(28), s(18)) in statics, statics  # footer
    # The controls that keep their places at creation.
    assert byid[100] == (s(384), s(10), s(110), s(28)), byid[100]  # Start
    assert byid[102] == (s(14), s(46), s(200), s(26)), byid[102]  # Copy
    assert byid[104] == (s(222), s(46), s(160), s(26)), byid[104]  # Assessment Result
    assert (s(14), s(14), s(38), s(22)) in statics, statics  # Host label
    edit = next(v for k, v in at.items() if k[0] == "Edit")
    assert edit == (s(54), s(11), s(320), s(26)), edit


def grid_facts():
    """The main window's grid as its reader sees it (wintext --grid): the width of its client area,
    whether each scroll bar shows, a vertical one's width, each column's width and caption, and each
    cell's text, every text with its width in the grid's own font."""
    g = {"columns": [], "cells": {}}
    for line in sh("wine", WINTEXT, "--grid").stdout.splitlines():
        f = line.split("\t")
        if f[0] == "grid":
            g.update(width=int(f[1]), hscroll=f[2] == "1", vscroll=f[3] == "1", bar=int(f[4]))
        elif f[0] == "column":
            g["columns"].append({"width": int(f[2]), "text_width": int(f[3]), "caption": f[4] if len(f) > 4 else ""})
        elif f[0] == "cell":
            g["cells"][(int(f[1]), int(f[2]))] = (f[4] if len(f) > 4 else "", int(f[3]))
    return g


LABEL_PADDING = 12  # what the list view adds to a text's width when it sizes a column to show it


def check_grid_fits(longest_owner=40):
    """Every column of the grid shows without scrolling, even once a vertical scroll bar shows, its
    caption uncut; every cell but the names (which take what is left and may be cut) shows its text
    uncut, as the list view measures it, and an owner of longest_owner characters is among them."""
    g = grid_facts()
    widths = [c["width"] for c in g["columns"]]
    assert len(widths) == 12, g["columns"]
    rows = g["width"] - (0 if g["vscroll"] else g["bar"])
    assert not g["hscroll"], g
    assert sum(widths) == rows, ("the names take what is left", widths, sum(widths), g["width"], g["bar"])
    for c in g["columns"]:
        assert c["text_width"] + LABEL_PADDING <= c["width"], c
    for (row, column), (text, width) in sorted(g["cells"].items()):
        if column != 2:
            assert width + LABEL_PADDING <= widths[column], ("cut", row, column, text, width, widths[column])
    owners = [text for (_, column), (text, _) in g["cells"].items() if column == 3]
    assert max(map(len, owners)) >= longest_owner, owners
    return g


def x_window():
    ids = sh("xdotool", "search", "--name", "^" + TITLE + "$").stdout.split()
    return ids[0] if ids else None


def click(role):
    """Clicks the middle of a control where the window shows it now (the layout moves some)."""
    u = wait_for("the main window", ui)
    x, y, w, h = (int(v) for v in getattr(u, role)["rect"].split(","))
    sh("xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
    time.sleep(0.3)


START, EXIT, UPDATE, COPY, ASSESS, HOSTBOX = "start", "exit", "update", "copy", "assess", "host"


def start_on(host):
    """Types the host into the Host box in place of what it holds, then clicks Start."""
    click(HOSTBOX)
    sh("xdotool", "key", "End", "shift+Home", "BackSpace")
    sh("xdotool", "type", "--delay", "30", host)
    wait_for("the typed host " + host, lambda: ui().host["text"] == host)
    click(START)


def started_up():
    """The window once its start-up check says it is on the latest version and Start can be clicked."""
    return wait_for("the start-up check", lambda: (x := ui()) and x.status == LATEST and x.start["enabled"] and x)


def clipboard():
    return sh("xclip", "-o", "-selection", "clipboard").stdout


def screenshot(name, wid=None):
    os.makedirs(SHOTS, exist_ok=True)
    path = os.path.join(SHOTS, name)
    sh("import", "-window", wid or "root", path)
    return path


def gets():
    """Paths the stub has served by GET so far."""
    p = os.path.join(STUB_DIR, "gets.log")
    return [line.strip() for line in open(p, encoding="utf-8")] if os.path.exists(p) else []


def posts():
    p = os.path.join(STUB_DIR, "posts.jsonl")
    if not os.path.exists(p):
        return []
    return [json.loads(line) for line in open(p, encoding="utf-8") if line.strip()]


def site(name, version_text, build=None):
    """A folder the stub serves as an update site: version.txt and optionally a build."""
    d = os.path.join(STUB_DIR, name)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "version.txt"), "w") as f:
        f.write(version_text)
    if build is not None:
        with open(os.path.join(d, "velqor-diagnostic-tool.exe"), "wb") as f:
            f.write(build)
    return f"http://127.0.0.1:{PORT}/{name}"


class App:
    """One start of the program with its own settings; closed with Exit (or killed) afterwards."""

    def __init__(self, env, exe=EXE, cwd=None):
        full = dict(os.environ)
        full.update({"ZELK_NO_ASN": "", "ZELK_SITE": "GUI lab"})
        full.update(env)
        self.proc = subprocess.Popen(["wine", exe], env=full, cwd=cwd, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

    def close(self):
        if self.proc.poll() is None and main_window():
            click(EXIT)
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        wait_for("no window left", lambda: main_window() is None, 10)


def base_env(update_url):
    return {"ZELK_UPDATE_URL": update_url, "ZELK_TARGET": "dest.zelk.test, 192.0.2.10",
            "TG_TOKEN": "123456:lab-token-for-the-stand-in-only", "TG_CHAT": "-1001234567890",
            "ZELK_HOME_PREFIXES": "198.51.100.0/30", "ZELK_HOME_ASNS": "64500", "ZELK_HOME_NAME": "Velqor",
            "ZELK_DURATION": "45s"}


def test_configuration_error():
    app = App({"ZELK_DURATION": "90"})
    try:
        # The first program of the session also starts Wine's desktop: give it time.
        box = wait_for("the message box", lambda: next((w for w in windows() if w["class"] == "#32770"), None), 120)
        assert box["title"] == "ZELK Monitor", box
        texts = [c["text"] for c in box["controls"]]
        assert 'Configuration error: bad duration "90": missing unit in duration "90"' in texts, texts
        assert main_window() is None
    finally:
        app.proc.kill()
        app.proc.wait()


def test_run_from_start_to_report():
    url = site("latest", VERSION + "\n")
    app = App(base_env(url))
    try:
        u = started_up()
        assert u.title == TITLE
        assert u.host["text"] == "dest.zelk.test", u.host
        assert u.update["enabled"] and not u.assess["enabled"] and u.start["text"] == "Start"
        assert u.footer

        start_on("dest.zelk.test")
        u = wait_for("the run to start", lambda: (x := ui()) and x.start["text"] == "Stop" and x)
        assert not u.start["enabled"] and not u.host["enabled"] and not u.assess["enabled"]

        def some_rows():
            click(COPY)
            text = clipboard()
            return text if "192.168.77.1" in text else None
        text = wait_for("rows on the clipboard while the run goes on", some_rows, 20, 1.0)
        assert text.startswith("Host: dest.zelk.test\n"), text[:80]
        screenshot("main-window-during-run.png", x_window())

        u = wait_for("Stop to unlock after 30 probes at hop 1",
                     lambda: (x := ui()) and x.start["enabled"] and x.start["text"] == "Stop" and x, 60, 0.5)
        assert "(click Stop to send now)" in u.status, u.status
        click(START)
        assert ui().start["text"] in ("Stopping" + ELL, "Start")
        u = wait_for("the end of the run", lambda: (x := ui()) and x.start["text"] == "Start" and x.start["enabled"]
                     and x.status.startswith("Done.") and x, 40, 0.5)
        assert u.status == "Done. Edit the Host and click Start to run again."
        assert u.verdict.startswith("Assessment:  "), u.verdict
        assert u.host["enabled"] and u.assess["enabled"]

        click(COPY)
        text = wait_for("the final clipboard text", lambda: (t := clipboard()).endswith(u.verdict + "\n") and t)
        assert ui().status == "Copied the grid to the clipboard."
        lines = text.split("\n")
        assert lines[0] == "Host: dest.zelk.test"
        assert lines[1].startswith(" Nr Hostname"), lines[1]
        hops = ["192.168.77.1", "100.64.7.1", "203.0.113.1", "203.0.113.5", "198.51.100.1", "198.18.0.1",
                "192.0.2.10"]
        for i, hop in enumerate(hops):
            assert lines[2 + i].split()[:2] == [str(i + 1), hop], lines[2 + i]
        assert "\nLoss analysis (per hop):\n" in text
        assert text.endswith("\n\n" + u.verdict + "\n")

        # The grid's own cells show the same rows as the clipboard table, and each hop's name right of
        # its address (the lab's hostile names as none).
        grid = grid_rows(main_window())
        table = lines[2:2 + len(grid)]
        assert len(grid) >= len(hops), grid
        for cells, line in zip(grid, table):
            words = line.split()
            assert cells[0] == words[0] and cells[1] == words[1], (cells, line)
            assert cells[4:] == words[-8:], (cells, line)  # loss, sent, recv and the five times
            assert int(cells[5]) >= int(cells[6]) > 0 or cells[1] == "*", cells
        assert [row[1] for row in grid[:len(hops)]] == hops
        assert [row[2] for row in grid[:len(hops)]] == NAMES, [row[2] for row in grid]

        # The window's default size shows every column, the owner of 42 characters uncut.
        default = check_grid_fits()
        screenshot("main-window-after-run.png", x_window())

        # A larger window: every control where the layout puts it, and the names take the new width.
        wid = x_window()
        sh("xdotool", "windowsize", "--sync", wid, "1100", "700")
        wait_for("the new size", lambda: (w := main_window()) and w["client"][2] > 1000 and w)
        check_layout(main_window())
        wider = check_grid_fits()
        assert wider["columns"][2]["width"] > default["columns"][2]["width"], (default["columns"], wider["columns"])
        time.sleep(1)  # let the window finish painting at its new size before the picture
        screenshot("main-window-resized.png", wid)

        click(ASSESS)
        a = wait_for("the assessment window", lambda: next((w for w in windows() if w["class"] == "ZELKAssessWindow"),
                                                            None))
        assert a["title"] == "Assessment Result " + DASH + " Velqor Path Diagnostic", a["title"]
        body = a["controls"][0]["text"]
        assert body.startswith("VELQOR PATH DIAGNOSTIC " + DASH + " ASSESSMENT RESULT\r\n" + "=" * 60 + "\r\n"), body[:90]
        assert "\n" not in body.replace("\r\n", ""), "every line ends in CR LF"
        assert body.endswith("\r\n")
        ids = sh("xdotool", "search", "--name", "^Assessment Result").stdout.split()
        screenshot("assessment-window.png", ids[0] if ids else None)

        sent = wait_for("four Telegram messages and the photo", lambda: len(p := posts()) >= 5 and p, 15)
        assert len(sent) == 5, len(sent)
        photo = sent.pop()
        assert photo["path"].endswith("/bot123456:lab-token-for-the-stand-in-only/sendPhoto"), photo["path"]
        assert photo["content_type"].startswith("multipart/form-data; boundary="), photo["content_type"]
        assert photo["fields"] == {"chat_id": "-1001234567890", "caption": "Timeline: dest.zelk.test"}, photo["fields"]
        assert "refused" not in photo, photo["refused"]
        assert photo["file"]["name"] == "photo" and photo["file"]["content_type"] == "image/png", photo["file"]
        with open(photo["file"]["saved"], "rb") as f:
            png = f.read()
        assert png_problem(png) == ("ok 1000x420", None), png_problem(png)
        assert 3000 < len(png) < 300000, len(png)
        shutil.copy(photo["file"]["saved"], os.path.join(SHOTS, "telegram-timeline.png"))
        for p in sent:
            assert p["path"].endswith("/bot123456:lab-token-for-the-stand-in-only/sendMessage"), p["path"]
            assert p["fields"]["chat_id"] == "-1001234567890"
            assert p["fields"]["disable_web_page_preview"] == "true" and p["fields"]["parse_mode"] == "HTML"
        assert sent[0]["fields"]["text"].startswith("<b>Velqor Path Diagnostic</b> v" + VERSION + "\nHost: ")
        assert sent[1]["fields"]["text"].startswith("<pre> Nr Hostname")
        assert sent[2]["fields"]["text"].startswith("<b>Loss analysis (per hop)</b>\n")
        assert sent[3]["fields"]["text"].startswith("<b>Connection quality</b>\n")

        # The destination's AS name came with a line separator, a right-to-left mark and a byte order
        # mark where its spaces belong (tests/lab/dnsmasq.conf): it shows and travels with spaces, on
        # one line, everywhere.
        assert grid[len(hops) - 1][3] == "DEST-NET Example Destination (AS64511)", grid[len(hops) - 1]
        cut = "DEST-NET Example Destin"  # the tables cut an owner to 24 characters
        assert cut in lines[1 + len(hops)], lines[1 + len(hops)]
        assert any("192.0.2.10" in l and cut in l for l in sent[1]["fields"]["text"].split("\n")), sent[1]
        hidden = ("\u2028", "\u2029", "\u200f", "\ufeff")
        texts = {"owner cells": "\n".join(row[3] for row in grid), "clipboard": text, "assessment": body}
        texts.update({"message %d" % (i + 1): p["fields"]["text"] for i, p in enumerate(sent)})
        for where, t in texts.items():
            assert not any(h in t for h in hidden), (where, [h for h in hidden if h in t])
    finally:
        app.close()


def test_ipv6_target_without_icmpv6():
    """Wine has no Icmp6CreateFile: an IPv6 target ends at once with a status of its own, and the window
    stays usable for the next run. Addresses no probe can go to are refused without a run."""
    url = site("latest", VERSION + "\n")
    app = App(base_env(url))
    try:
        started_up()

        start_on("2001:db8:2::10")
        u = wait_for("the IPv6 run to end", lambda: (x := ui()) and x.status == "ICMPv6 is not available on this computer."
                     and x.start["text"] == "Start" and x.start["enabled"] and x, 30)
        assert u.host["enabled"] and u.assess["enabled"] and u.update["enabled"], ui_state()
        assert u.verdict == "", u.verdict
        screenshot("ipv6-without-icmpv6.png", x_window())
        for literal in ("ff02::1", "::", "0.0.0.0", "fe80::1", "fe80::1%zelk9"):
            click(COPY)
            wait_for("the copy's status", lambda: ui().status == "Copied the grid to the clipboard.")
            start_on(literal)
            u = wait_for(literal + " refused", lambda: (x := ui()) and
                         x.status == "Could not resolve that address — check it and try again." and x, 10)
            assert u.start["text"] == "Start" and u.start["enabled"] and u.host["enabled"], (literal, ui_state())
        start_on("192.0.2.10")
        wait_for("an IPv4 run after it", lambda: (x := ui()) and x.start["text"] == "Stop" and x, 20)
    finally:
        app.close()


def test_both_families_without_icmpv6():
    """ZELK_FAMILY=both on a host of both families, where Wine has no Icmp6CreateFile: the IPv4 run goes
    on under its heading row, the status says why IPv6 is missing, the verdict is the comparison's, and
    the report is five messages."""
    url = site("latest", VERSION + "\n")
    env = base_env(url)
    env.update({"ZELK_FAMILY": "both", "ZELK_TARGET": "split.zelk.test", "ZELK_DURATION": "12s"})
    before = len(posts())
    app = App(env)
    try:
        started_up()
        click(START)
        why = "   " + DASH + "   ICMPv6 is not available on this computer."
        u = wait_for("the IPv4 run with IPv6's reason", lambda: (x := ui()) and x.status.startswith("Running" + ELL)
                     and x.status.endswith(why) and x, 30, 0.3)
        grid = grid_rows(main_window())
        assert grid and grid[0][:2] == ["IPv4", "192.0.2.20"], grid[:2]
        screenshot("both-families-without-icmpv6.png", x_window())
        u = wait_for("the end of the run", lambda: (x := ui()) and x.start["text"] == "Start" and x.start["enabled"]
                     and x.status.startswith("Done.") and x, 60, 0.5)
        assert u.verdict.startswith("Assessment:  IPV6_NOT_MEASURED " + DASH + " IPv6 could not be measured"), u.verdict
        grid = grid_rows(main_window())
        hops = [row[1] for row in grid[1:8]]
        assert hops == ["192.168.77.1", "100.64.7.1", "203.0.113.1", "203.0.113.5", "198.51.100.1", "198.18.0.1",
                        "192.0.2.20"], grid
        assert grid[8][0] == "IPv6" and all(row[0] != "IPv6" for row in grid[:8]), grid
        click(COPY)
        text = wait_for("the clipboard", lambda: (t := clipboard()).endswith(u.verdict + "\n") and t)
        assert text.startswith("Host: split.zelk.test\nIPv4 " + DASH + " 192.0.2.20\n Nr Hostname"), text[:120]
        assert "\nIPv4 AND IPv6 COMPARED\nIPv4: 192.0.2.20 " + DASH + " reached" in text, text
        sent = wait_for("five messages and the photo", lambda: len(p := posts()[before:]) >= 6 and p, 20)
        texts = [p["fields"].get("text", "") for p in sent[:5]]
        assert "IPV6_NOT_MEASURED" in texts[4], texts[4]
    finally:
        app.close()


DONE = "Done. Edit the Host and click Start to run again."


def one_run(status, host=None):
    """Starts a run (on the host typed in first, if one is given) and waits for its end with that status."""
    if host:
        start_on(host)
    else:
        click(START)
    wait_for("the run to start", lambda: (x := ui()) and x.start["text"] == "Stop" and x, 20)
    return wait_for("the end of the run", lambda: (x := ui()) and x.start["text"] == "Start" and x.start["enabled"]
                    and x.status == status and x, 60, 0.5)


def test_window_posts_to_the_collector():
    """A real velqor-collect on the namespace's loopback: a run's document is stored once, from the
    window program; with the collector down the status line says the report is kept, and once it is
    up again the next run sends it: each arrives once."""
    sys.path.insert(0, os.path.join(REPO, "tests", "collect"))
    from collector import Collector
    scratch = tempfile.mkdtemp(prefix="zelk-gui-collect-")
    collector = Collector(COLLECT, os.path.join(scratch, "reports.db"), os.path.join(scratch, "collect.log")).start()
    token, viewer = collector.token("window-desk"), collector.viewer("support")
    env = base_env(site("latest", VERSION + "\n"))
    env.update({"ZELK_DURATION": "6s", "ZELK_TARGET": "192.0.2.10", "ZELK_REPORTER": "window-desk",
                "ZELK_COLLECT_URL": "http://127.0.0.1:%d/v1/reports" % collector.port, "ZELK_COLLECT_TOKEN": token})
    # The spool is kept beside the settings file of the working directory.
    open(os.path.join(scratch, "zelk-monitor.conf"), "w").close()

    def stored():
        # The day up to now (the API reads at most 31 days): the window's runs start now.
        return collector.get_json("/v1/runs", "support", viewer, reporter="window-desk")["runs"]

    app = App(env, cwd=scratch)
    try:
        started_up()
        one_run(DONE)
        runs = wait_for("the report in the collector", lambda: (r := stored()) and r, 20, 0.5)
        assert len(runs) == 1 and runs[0]["target"] == "192.0.2.10" and runs[0]["state"] == "clean", runs
        collector.stop()
        one_run("Collector: connection refused; the report is kept and sent again after the next run.")
        screenshot("collector-down.png", x_window())
        kept = os.listdir(os.path.join(scratch, "zelk-spool"))
        assert len(kept) == 1, kept
        collector.start(collector.port)
        one_run(DONE)
        runs = wait_for("all three reports", lambda: len(r := stored()) >= 3 and r, 20, 0.5)
        assert len(runs) == 3 and len({r["report"] for r in runs}) == 3, runs
        assert os.listdir(os.path.join(scratch, "zelk-spool")) == []
    finally:
        app.close()
        collector.stop()
        shutil.rmtree(scratch, ignore_errors=True)


def test_window_enrolls_with_the_collector():
    """An installed window program (no settings file in its working directory) with an enrollment key
    and no token, posting to a real velqor-collect: its first run enrolls and keeps the token in
    %LOCALAPPDATA%\\Velqor, the next start posts with that token (the key has made one, both reports
    came with it), and a second installation, another LOCALAPPDATA, gets a token of its own."""
    sys.path.insert(0, os.path.join(REPO, "tests", "collect"))
    from collector import Collector
    scratch = tempfile.mkdtemp(prefix="zelk-gui-enroll-")
    collector = Collector(COLLECT, os.path.join(scratch, "reports.db"), os.path.join(scratch, "collect.log")).start()
    key, viewer = collector.enroll_key("window-desks"), collector.viewer("support")
    env = base_env(site("latest", VERSION + "\n"))
    env.update({"ZELK_DURATION": "3s", "ZELK_REPORTER": "window-enrolled", "ZELK_ENROLL_KEY": key,
                "ZELK_COLLECT_URL": "http://127.0.0.1:%d/v1/reports" % collector.port})
    # Wine sets LOCALAPPDATA from the prefix's registry whatever this side's environment says; the
    # default one is the user's folder in the prefix.
    local = sh("wine", "cmd", "/c", "echo %LOCALAPPDATA%").stdout.strip()
    state = os.path.join(sh("winepath", "-u", local).stdout.strip(), "Velqor")
    shutil.rmtree(state, ignore_errors=True)
    work = os.path.join(scratch, "work")
    os.makedirs(work)

    def reports():
        runs = collector.get_json("/v1/runs", "support", viewer, reporter="window-enrolled")["runs"]
        return {r["report"] for r in runs}

    def token(folder):
        with open(os.path.join(folder, "reporter-token"), encoding="ascii") as f:
            return f.read()

    def run_in(host, seen, exe=EXE):
        """One run on the host in a program started for it and closed after it: the report it sent."""
        app = App(env, exe=exe, cwd=work)
        try:
            started_up()
            one_run(DONE, host)
            new = wait_for("the report in the collector", lambda: (r := reports() - seen) and r, 20, 0.5)
        finally:
            app.close()
        assert len(new) == 1, new
        return new.pop()

    try:
        first = run_in("192.0.2.10", set())
        enrolled = token(state)
        assert re.fullmatch(r"[0-9a-f]{64}\n", enrolled), enrolled
        assert os.listdir(state) == ["reporter-token"], os.listdir(state)
        assert collector.enrolled("window-desks") == 1

        second = run_in("dest.zelk.test", {first})
        assert token(state) == enrolled
        senders = collector.senders([first, second])
        assert collector.enrolled("window-desks") == 1 and senders[0] is not None and senders[0] == senders[1], senders

        # Another installation: the program started from a batch file that sets LOCALAPPDATA, as a
        # Windows parent hands its own environment down.
        other = os.path.join(scratch, "other-user")
        os.makedirs(other)
        batch = os.path.join(scratch, "other-user.bat")
        with open(batch, "w", encoding="ascii", newline="\r\n") as f:
            f.write('@set "LOCALAPPDATA=%s"\n@"%s"\n' % (sh("winepath", "-w", other).stdout.strip(),
                                                        sh("winepath", "-w", EXE).stdout.strip()))
        third = run_in("192.0.2.10", {first, second}, batch)
        theirs = token(os.path.join(other, "Velqor"))
        assert re.fullmatch(r"[0-9a-f]{64}\n", theirs) and theirs != enrolled, theirs
        assert token(state) == enrolled
        senders = collector.senders([first, second, third])
        assert collector.enrolled("window-desks") == 2 and senders[2] not in (None, senders[0]), senders
        print("      2 tokens enrolled; the reports' token ids %r" % senders, flush=True)
    finally:
        collector.stop()
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.rmtree(state, ignore_errors=True)


def test_window_answers_while_a_name_resolves():
    """The lab's DNS never answers for never.zelk.test: the name is looked up off the window thread,
    which keeps answering (a click on Copy among the rest) until the refusal comes as before."""
    url = site("latest", VERSION + "\n")
    app = App(base_env(url))
    try:
        started_up()
        start_on("never.zelk.test")
        seen = sh("wine", WINTEXT, "--watch", "Resolving never.zelk.test", "5000").stdout.strip()
        assert seen == "Resolving never.zelk.test\u2026", seen
        click(COPY)
        u = wait_for("Copy answered while the name resolves", lambda: (x := ui()) and
                     x.status == "Copied the grid to the clipboard." and x, 10)
        assert u.start["text"] == "Stop", ("the lookup should still be going on", ui_state())
        slowest = 0
        for _ in range(2):
            answered = sh("wine", WINTEXT, "--answers", "2000").stdout.split()
            assert answered[:1] == ["answers"], answered
            slowest = max(slowest, int(answered[3]))
            print(f"      the window answered {answered[1]} messages, the slowest in {answered[3]} ms", flush=True)
        assert ui().start["text"] == "Stop", ("the lookup went on while the answers were measured", ui_state())
        assert slowest < 250, f"the window took {slowest} ms to answer while a name resolved"
        u = wait_for("the refusal once the resolver gives up", lambda: (x := ui()) and
                     x.status == "Could not resolve never.zelk.test." and x.start["text"] == "Start" and x, 120)
        assert u.verdict == "UNKNOWN \u2014 could not resolve never.zelk.test", u.verdict
        screenshot("name-never-answered.png", x_window())
    finally:
        app.close()


def test_two_responders_at_a_hop():
    """Behind the lab's per-packet balancing two routers answer hop 7 of 203.0.113.131: the grid marks the
    hop, and its timeline window lists both, each with its own counts, under the picture's title."""
    app = App(dict(base_env(site("latest", VERSION + "\n")), ZELK_DURATION="30s"))
    try:
        started_up()
        start_on("203.0.113.131")
        marked = wait_for("hop 7 marked with the second router",
                          lambda: (m := main_window()) and
                          re.fullmatch(r"198\.18\.[89]\.2 \+1", m["cells"].get((6, 1), "")) and m, 40, 0.5)
        print("      hop 7 in the grid:", marked["cells"][(6, 1)], flush=True)
        double_click_row(6)
        wait_for("hop 7's timeline", lambda: (w := timeline_window()) and w["title"].startswith("Hop 7 ") and w, 15)
        time.sleep(3)  # a few more sweeps, drawn on the display timer
        ids = sh("xdotool", "search", "--class", "ZELKTimelineWindow").stdout.split() or \
            sh("xdotool", "search", "--name", "^Hop 7 timeline").stdout.split()
        assert ids, "the timeline window on X"
        sh("xdotool", "windowactivate", "--sync", ids[-1])
        time.sleep(0.5)
        screenshot("timeline-two-responders.png", ids[-1])
        kind, data = copy_picture(ids[-1])
        assert kind == "image/png", kind
        png = os.path.join(SHOTS, "timeline-two-responders-clipboard.png")
        with open(png, "wb") as f:
            f.write(data)
        # Under the title (28 px), right of the latency axis: a band with dark text where the two lines
        # are; a plot there would hold no text.
        darkest = sh("convert", png, "-crop", "320x30+80+30", "-colorspace", "gray", "-format", "%[fx:minima]",
                     "info:").stdout.strip()
        assert float(darkest) < 0.4, ("the responders' lines under the title", darkest)
    finally:
        app.close()


def png_size(data):
    """Width and height from a PNG's IHDR."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", data[:16]
    return struct.unpack(">II", data[16:24])


def bmp_size(data):
    """Width and height from a BMP file's header; None when it is none."""
    if len(data) < 26 or data[:2] != b"BM":
        return None
    width, height = struct.unpack("<ii", data[18:26])
    return width, abs(height)


def clipboard_offers_picture():
    targets = sh("xclip", "-o", "-selection", "clipboard", "-t", "TARGETS").stdout.split()
    return "image/png" in targets or "image/bmp" in targets


def clipboard_picture(unlike=None, timeout=60.0):
    """The picture on the clipboard as (kind, bytes), PNG where it is offered, else BMP, once one that is
    not `unlike` reads whole and decodes: read again until the data is there, as a person's paste waits
    for it. Right after Ctrl+C the targets listed may still be the earlier content's (an earlier test's
    picture stays on Wine's clipboard), and Wine answers a request for the data with nothing while the
    program holds the clipboard open to replace it."""
    def read():
        targets = sh("xclip", "-o", "-selection", "clipboard", "-t", "TARGETS").stdout.split()
        kind = next((k for k in ("image/png", "image/bmp") if k in targets), None)
        if not kind:
            return None
        try:
            data = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", kind], capture_output=True,
                                  timeout=30).stdout
        except subprocess.TimeoutExpired:
            return None
        decodes = png_problem(data)[0] if kind == "image/png" else bmp_size(data)
        return decodes and data != unlike and (kind, data)
    return wait_for("a picture on the clipboard", read, timeout, 0.5)


def copy_picture(window_id):
    """Ctrl+C in the window, as a person types it, and the picture it put on the clipboard: one an
    earlier copy left there (of another window of the same size, say) does not count."""
    before = clipboard_picture(timeout=20)[1] if clipboard_offers_picture() else None
    sh("xdotool", "windowactivate", "--sync", window_id)
    sh("xdotool", "key", "ctrl+c")  # to the active window
    return clipboard_picture(unlike=before)


def timeline_window():
    return next((w for w in windows() if w["class"] == "ZELKTimelineWindow"), None)


def double_click_row(row):
    """Double-clicks a grid row where the window shows it now."""
    w = wait_for("grid row %d on the screen" % row, lambda: (m := main_window()) and row in m["rows"] and m)
    x, y, width, height = w["rows"][row]
    sh("xdotool", "mousemove", str(x + 60), str(y + height // 2), "click", "--repeat", "2", "--delay", "80", "1")


def test_timeline_window():
    """A lossy hop's timeline: opened from its grid row, drawn while the run goes on, copied as a picture."""
    assert LAB and LAB_ID, "needs the lab (tests/gui/run.sh exports ZELK_GUI_LAB and ZELK_GUI_LAB_ID)"
    router = sh(LAB, "ns", LAB_ID, "r3").stdout.strip()
    assert sh(LAB, "loss", LAB_ID, "r3", "30").returncode == 0
    app = App(dict(base_env(site("latest", VERSION + "\n")), ZELK_DURATION="40s"))
    try:
        started_up()
        click(START)
        lossy = "203.0.113.1"  # hop 3, behind the router that drops 30 %
        wait_for("hop 3 in the grid", lambda: (m := main_window()) and m["cells"].get((2, 1)) == lossy, 30, 0.5)
        before = ui()
        double_click_row(2)
        # The hop's name comes with the lookup that follows its first answer.
        named = "Hop 3 timeline " + DASH + " " + lossy + " (ae-3.r21.ams01.isp.zelk.test)"
        t = wait_for("the timeline window with the hop's name", lambda: (w := timeline_window()) and
                     w["title"] == named and w, 15)
        after = ui()
        # The main window's state is its own: the run goes on as before.
        assert (after.start["text"], after.host["enabled"], after.assess["enabled"], after.update["enabled"]) == \
            (before.start["text"], before.host["enabled"], before.assess["enabled"], before.update["enabled"])

        # Another row: the same window shows that hop.
        double_click_row(0)
        wait_for("hop 1 in the same window", lambda: (w := timeline_window()) and w["title"].startswith("Hop 1 ") and w)
        assert sum(1 for w in windows() if w["class"] == "ZELKTimelineWindow") == 1
        # Enter on a selected row does the same.
        x, y, width, height = main_window()["rows"][1]
        sh("xdotool", "mousemove", str(x + 60), str(y + height // 2), "click", "1")
        time.sleep(0.3)
        sh("xdotool", "key", "Return")
        wait_for("hop 2 after Enter", lambda: (w := timeline_window()) and w["title"].startswith("Hop 2 ") and w)
        double_click_row(2)
        t = wait_for("hop 3 again", lambda: (w := timeline_window()) and w["title"].startswith("Hop 3 ") and w)

        time.sleep(8)  # a few more sweeps, drawn on the display timer
        ids = sh("xdotool", "search", "--class", "ZELKTimelineWindow").stdout.split() or \
            sh("xdotool", "search", "--name", "^Hop 3 timeline").stdout.split()
        assert ids, "the timeline window on X"
        sh("xdotool", "windowactivate", "--sync", ids[-1])
        time.sleep(0.5)
        screenshot("timeline-window.png", ids[-1])
        kind, data = copy_picture(ids[-1])
        t = timeline_window()
        width, height = t["client"][2], t["client"][3]
        if kind == "image/png":
            assert png_size(data) == (width, height), (png_size(data), width, height)
            assert png_problem(data)[0] == "ok %dx%d" % (width, height), png_problem(data)
        else:
            assert bmp_size(data) == (width, height), (bmp_size(data), width, height)
        with open(os.path.join(SHOTS, "timeline-clipboard." + kind.split("/")[1]), "wb") as f:
            f.write(data)

        # Ctrl+S: the save dialog, a typed name, a PNG of the client area's size.
        saved = os.path.join(tempfile.mkdtemp(prefix="zelk-gui-save-"), "hop3.png")
        sh("xdotool", "windowactivate", "--sync", ids[-1])
        sh("xdotool", "key", "ctrl+s")
        wait_for("the save dialog", lambda: next((w for w in windows() if w["class"] == "#32770"), None), 20)
        time.sleep(1)
        sh("xdotool", "key", "ctrl+a")
        sh("xdotool", "type", "--delay", "20", "Z:" + saved.replace("/", "\\"))
        sh("xdotool", "key", "Return")
        wait_for("the saved picture", lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, 20)
        time.sleep(0.5)
        with open(saved, "rb") as f:
            data = f.read()
        t = timeline_window()
        assert png_problem(data)[0] == "ok %dx%d" % (t["client"][2], t["client"][3]), (png_problem(data), t["client"])

        # The run ends; the window keeps its picture and the main window comes back as after any run.
        wait_for("the end of the run", lambda: (x := ui()) and x.status.startswith("Done.") and x.start["enabled"]
                 and x, 90, 1.0)
        assert timeline_window()["title"] == named
        u = ui()
        assert u.host["enabled"] and u.assess["enabled"] and u.start["text"] == "Start"
        screenshot("timeline-window-after-run.png", ids[-1])
    finally:
        sh("ip", "netns", "exec", router, "nft", "delete", "table", "ip", "zelklab")
        app.close()


def test_high_dpi():
    """At 144 DPI (Wine's LogPixels, in a prefix of the test's own) every control is at 1.5 times its place,
    and the window's default size shows every column of the grid."""
    prefix = tempfile.mkdtemp(prefix="zelk-gui-dpi-")
    shutil.rmtree(prefix)
    shutil.copytree(os.environ["WINEPREFIX"], prefix, symlinks=True)
    outer = os.environ["WINEPREFIX"]
    os.environ["WINEPREFIX"] = prefix  # the program and wintext alike
    app = None
    try:
        r = sh("wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d",
               "144", "/f", timeout=120)
        assert r.returncode == 0, r
        app = App(dict(base_env(site("latest", VERSION + "\n")), WINEPREFIX=prefix))
        wait_for("the start-up check", lambda: (x := ui()) and x.status == LATEST and x.start["enabled"] and x, 120)
        wid = x_window()
        # The window at its default size (the display is made large enough for it): a run's grid shows
        # every column, the owner of 42 characters uncut.
        w = main_window()
        assert tuple(int(v) for v in w["rect"].split(",")[2:]) == (px(960, 144), px(560, 144)), w["rect"]
        check_layout(w, 144)
        click(START)
        owner = "TRANSITCO-ISP Example Access ISP (AS64496)"
        wait_for("hop 3's owner in the grid", lambda: (m := main_window()) and m["cells"].get((2, 3)) == owner, 40,
                 0.5)
        check_grid_fits()
        time.sleep(1)
        screenshot("main-window-144dpi-default.png", wid)
        sh("xdotool", "windowsize", "--sync", wid, "1000", "640")
        w = wait_for("the new size", lambda: (m := main_window()) and m["client"][2] < 1010 and m)
        check_layout(w, 144)
        time.sleep(1)
        screenshot("main-window-144dpi.png", wid)
        double_click_row(0)
        t = wait_for("the timeline window", timeline_window, 15)
        assert (t["client"][2], t["client"][3]) >= (px(700, 144), px(300, 144)), t["client"]
        time.sleep(3)
        ids = sh("xdotool", "search", "--name", "^Hop 1 timeline").stdout.split()
        screenshot("timeline-window-144dpi.png", ids[-1] if ids else None)
    finally:
        if app:
            app.close()
        sh("wineserver", "-k")
        os.environ["WINEPREFIX"] = outer
        shutil.rmtree(prefix, ignore_errors=True)


def test_unreachable_update_site():
    app = App(base_env(f"http://127.0.0.1:{PORT + 1}/nothing"))
    try:
        want = "Update check failed (connection refused) " + DASH + CONTINUING
        wait_for("the failed check", lambda: (x := ui()) and x.status == want and x, 30)
        wait_for("Start and Update enabled", lambda: (x := ui()) and x.start["enabled"] and x.update["enabled"])
    finally:
        app.close()


def padded_build():
    """A real Windows program (it writes relaunched.txt and exits) padded past 1 MiB."""
    data = open(FAKE_BUILD, "rb").read()
    return data + b"\0" * max(0, 1048576 + 4096 - len(data))


def test_checksum_failure_at_start_up_and_on_update():
    build = padded_build()
    url = site("badsum", "v1.7.4 " + "0" * 64 + "\n", build)
    app = App(base_env(url))
    try:
        want = ("Auto-update failed (checksum mismatch " + DASH + " update aborted for safety) " + DASH +
                CONTINUING)
        wait_for("the failed installation", lambda: (x := ui()) and x.status == want and x.update["enabled"], 30)
        click(UPDATE)
        u = wait_for("the failed update", lambda: (x := ui()) and x.status.startswith("Update failed") and x, 30)
        assert u.status == "Update failed: checksum mismatch " + DASH + " update aborted for safety", u.status
        wait_for("Start back after the failed installation", lambda: ui().start["enabled"], 5)
    finally:
        app.close()


def test_newer_build_installed_at_start_up():
    build = padded_build()
    digest = hashlib.sha256(build).hexdigest().upper()  # the site may write it in upper case
    installs_at_start_up(EXE, site("newer", "1.7.4 " + digest + "\n", build), build)


def installs_at_start_up(program, url, build):
    """Starts a copy of the program against a site that offers build as 1.7.4, and follows the
    installation to the new build's start."""
    folder = tempfile.mkdtemp(prefix="zelk-gui-install-")
    exe = os.path.join(folder, "velqor-diagnostic-tool.exe")
    shutil.copy(program, exe)
    original = open(exe, "rb").read()
    # The restart text shows for about half a second: a watcher polling inside Wine catches it, where
    # one Wine process start per read could miss it.
    watcher = subprocess.Popen(["wine", WINTEXT, "--watch", "Updated to v", "60000"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True, encoding="utf-8")
    app = App(base_env(url), exe=exe, cwd="/")
    try:
        shown, _ = watcher.communicate(timeout=90)
        seen = time.time()
        assert watcher.returncode == 0, "never saw the restart text"
        assert shown.rstrip("\n") == "Updated to v1.7.4 " + DASH + " restarting" + ELL, shown
        app.proc.wait(5)
        gone = time.time() - seen
        assert gone < 4, f"the old process took {gone:.2f} s to go"
        marker = wait_for("the new build to run", lambda: os.path.exists(os.path.join(folder, "relaunched.txt")), 10)
        assert marker
        cwd = open(os.path.join(folder, "relaunched.txt"), encoding="utf-8").read()
        assert cwd.replace("\\", "/").rstrip("/").lower().endswith(folder.lower()), cwd
        assert open(exe, "rb").read() == build, "the executable was replaced"
        assert open(exe + ".old", "rb").read() == original, ".old holds the previous build"
        assert not os.path.exists(exe + ".new")
    finally:
        for p in (watcher, app.proc):
            if p.poll() is None:
                p.kill()
        shutil.rmtree(folder, ignore_errors=True)


def signed_version_txt(version, build_path, key=None):
    """version.txt for a build as scripts/sign-update.sh writes it."""
    out = sh(os.path.join(REPO, "scripts", "sign-update.sh"), key or SIGNING_KEY, version, build_path)
    assert out.returncode == 0, out.stderr
    return out.stdout


def check_failure(program, url, error):
    """Starts the program against a site whose version.txt it must refuse with this error, at
    start-up and again from the Update button, and shows nothing else was asked of the site."""
    before = len(gets())
    app = App(base_env(url), exe=program)
    try:
        want = "Update check failed (" + error + ") " + DASH + CONTINUING
        wait_for("the refused check: " + error, lambda: (x := ui()) and x.status == want and x.update["enabled"] and x)
        click(UPDATE)
        wait_for("the refused check from the button",
                 lambda: (x := ui()) and x.status == "Update check failed: " + error and x.update["enabled"] and x)
    finally:
        app.close()
    asked = gets()[before:]
    assert asked and all(p.endswith("/version.txt") for p in asked), asked


def test_signed_updates():
    assert SIGNED_EXE and os.path.exists(SIGNED_EXE), "the signed build is made by tests/gui/run.sh"
    build = padded_build()
    good = site("signed-good", "", build)
    path = os.path.join(STUB_DIR, "signed-good", "velqor-diagnostic-tool.exe")
    signed = signed_version_txt("1.7.4", path)
    version, digest, signature = signed.split()
    assert len(signature) == 128
    cases = [
        ("unsigned", version + " " + digest + "\n", "update signature missing"),
        ("malformed", version + " " + digest + " " + signature[:127] + "\n", "update signature missing"),
        ("wrong-key", signed_version_txt("1.7.4", path, OTHER_KEY), "update signature invalid"),
        ("tampered", "1.7.5 " + digest + " " + signature + "\n", "update signature invalid"),
    ]
    for name, text, error in cases:
        check_failure(SIGNED_EXE, site("signed-" + name, text, build), error)
    # The build without a key takes the unsigned file as before (its own tests show the rest).
    with open(os.path.join(STUB_DIR, "signed-good", "version.txt"), "w") as f:
        f.write(signed)
    installs_at_start_up(SIGNED_EXE, good, build)


def test_no_update_loop():
    running = open(EXE, "rb").read()
    url = site("self", "1.8.0 " + hashlib.sha256(running).hexdigest() + "\n")
    before = len(gets())
    app = App(base_env(url))
    try:
        want = ("Update check failed (version.txt offers v1.8.0, but its file is this build) " + DASH +
                CONTINUING)
        wait_for("the refused offer", lambda: (x := ui()) and x.status == want and x)
        time.sleep(10)
        assert app.proc.poll() is None, "the program ended"
        u = ui()
        assert u and u.status == want, u and u.status
        assert gets()[before:] == ["/self/version.txt"], gets()[before:]
    finally:
        app.close()


def test_planted_dlls_are_not_loaded():
    folder = tempfile.mkdtemp(prefix="zelk-gui-planted-")
    exe = os.path.join(folder, "velqor-diagnostic-tool.exe")
    shutil.copy(EXE, exe)
    names = ["iphlpapi", "winhttp", "bcrypt", "dnsapi", "comctl32"]
    for n in names:
        shutil.copy(PLANTED_DLL, os.path.join(folder, n + ".dll"))
    # Wine, like Windows, is to prefer a DLL it finds over its own.
    overrides = os.environ.get("WINEDLLOVERRIDES", "") + ";" + ",".join(names) + "=n,b"
    markers = lambda: sorted(f for f in os.listdir(folder) if f.startswith("planted-"))  # noqa: E731
    app = App(dict(base_env(site("latest", VERSION + "\n")), WINEDLLOVERRIDES=overrides), exe=exe, cwd=folder)
    try:
        started_up()
        click(START)

        def probed():
            click(COPY)
            return "192.168.77.1" in clipboard()
        wait_for("the run to probe the lab path", probed, 60, 1.0)
        assert markers() == [], markers()
    finally:
        app.close()
    # The same folder, loaded the ordinary way: the planted DLL is found, so the test would see it.
    shutil.copy(DLL_PROBE, folder)
    probe = sh("wine", os.path.join(folder, "dll_probe.exe"), "iphlpapi.dll", cwd=folder,
               env=dict(os.environ, WINEDLLOVERRIDES=overrides))
    assert probe.returncode == 0 and markers() == ["planted-iphlpapi.dll.txt"], (probe, markers())
    shutil.rmtree(folder, ignore_errors=True)


def main():
    tests = [test_configuration_error, test_run_from_start_to_report, test_unreachable_update_site,
             test_checksum_failure_at_start_up_and_on_update, test_newer_build_installed_at_start_up,
             test_signed_updates, test_no_update_loop, test_planted_dlls_are_not_loaded, test_ipv6_target_without_icmpv6,
             test_both_families_without_icmpv6, test_window_posts_to_the_collector,
             test_window_enrolls_with_the_collector,
             test_window_answers_while_a_name_resolves, test_two_responders_at_a_hop,
             test_timeline_window,
             test_high_dpi]
    only = sys.argv[1:]
    passed = failed = 0
    for t in tests:
        if only and t.__name__ not in only:
            continue
        start = time.time()
        try:
            t()
            passed += 1
            print(f"ok    {t.__name__} ({time.time() - start:.1f} s)", flush=True)
        except Exception:  # noqa: BLE001 - every failure is reported and the next test runs
            failed += 1
            print(f"FAIL  {t.__name__}", flush=True)
            traceback.print_exc()
            screenshot(f"failure-{t.__name__}.png")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
