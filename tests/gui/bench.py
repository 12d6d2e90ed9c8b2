#!/usr/bin/env python3
"""Benchmark of the whole program under Wine (run by `tests/gui/run.sh --bench` inside the lab):
the executable's size, the time from launch to the window on the display, and over a 60-second run
on the lab path the CPU time of the process and of its window thread per minute and its peak
resident memory."""

import os
import sys
import time

import gui_test as g

SECONDS = int(os.environ.get("ZELK_BENCH_SECONDS", "60"))
# With a hop's timeline window open beside the grid for the whole run.
TIMELINE = os.environ.get("ZELK_BENCH_TIMELINE", "") == "1"


def find_pid():
    for p in os.listdir("/proc"):
        if p.isdigit():
            try:
                # This build's own path: other copies may be running on the machine.
                if g.EXE in open(f"/proc/{p}/cmdline", "rb").read().decode("utf-8", "replace"):
                    return int(p)
            except OSError:
                pass
    return None


def cpu_seconds(stat_path):
    fields = open(stat_path).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    size = os.path.getsize(g.EXE)
    t0 = time.time()
    app = g.App(g.base_env(g.site("bench", g.VERSION + "\n")) | {"ZELK_DURATION": f"{SECONDS}s",
                                                             "TG_TOKEN": "", "TG_CHAT": ""})
    g.wait_for("the window on the display", g.x_window, 60, 0.02)
    shown = time.time() - t0
    g.wait_for("Start to unlock", lambda: (u := g.ui()) and u.start["enabled"], 30)
    pid = g.wait_for("the program's process", find_pid, 10)
    cpu0, win0 = cpu_seconds(f"/proc/{pid}/stat"), cpu_seconds(f"/proc/{pid}/task/{pid}/stat")
    run0 = time.time()
    g.click(g.START)
    if TIMELINE:
        g.wait_for("hop 3 in the grid", lambda: (m := g.main_window()) and (2, 1) in m["cells"], 30, 0.5)
        g.double_click_row(2)
        g.wait_for("the timeline window", g.timeline_window, 15)
    g.wait_for("the end of the run", lambda: (u := g.ui()) and u.status.startswith("Done.") and u,
               SECONDS + 60, 1.0)
    wall = time.time() - run0
    cpu1, win1 = cpu_seconds(f"/proc/{pid}/stat"), cpu_seconds(f"/proc/{pid}/task/{pid}/stat")
    hwm = next(line for line in open(f"/proc/{pid}/status") if line.startswith("VmHWM")).split()[1]
    app.close()
    print(f"executable size: {size} bytes ({size / 1048576:.2f} MiB)")
    print(f"launch to window shown: {shown:.2f} s (Wine start included)")
    print(f"run of {SECONDS} s took {wall:.1f} s wall{', timeline window open' if TIMELINE else ''}")
    print(f"CPU per minute of run: process {(cpu1 - cpu0) * 60 / wall:.3f} s, window thread "
          f"{(win1 - win0) * 60 / wall:.3f} s")
    print(f"peak resident memory: {int(hwm) / 1024:.1f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
