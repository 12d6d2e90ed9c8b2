#!/usr/bin/env python3
"""The house's layers: a folder of src/ includes only its own folder and the folders below it; a
generated header counts as the folder that owns it (the version as base, the build's defaults as
config); and the tests of a folder (tests/FOLDER) include only that folder, the ones below it and the
shared test support (tests/support, which serves every layer)."""
import glob
import os
import re
import sys

ORDER = ["base", "platform", "config", "engine", "ownership", "report", "update", "ui", "app", "collect"]
RANK = {folder: i for i, folder in enumerate(ORDER)}
GENERATED = {"app_version.h": "base", "build_defaults.h": "config"}
root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def rank_of_include(line):
    m = re.match(r'\s*#include "([a-z_]+)/', line)
    if m:
        return m.group(1), RANK.get(m.group(1), -1)
    m = re.match(r'\s*#include "([a-z_]+\.h)"', line)
    if m and m.group(1) in GENERATED:
        owner = GENERATED[m.group(1)]
        return m.group(1) + " (" + owner + ")", RANK[owner]
    return None, -1


bad = []
for tree in ("src", "tests"):
    for path in sorted(glob.glob(os.path.join(root, tree, "*", "**", "*.*"), recursive=True)):
        folder = os.path.relpath(path, os.path.join(root, tree)).split(os.sep)[0]
        if folder not in RANK:
            continue  # the test support, the lab, the window tests, the fuzzers and benchmarks serve them all
        for line in open(path, encoding="utf-8", errors="replace"):
            what, rank = rank_of_include(line)
            if what and rank > RANK[folder]:
                bad.append("%s: %s reaches a higher layer" % (os.path.relpath(path, root), line.strip()))
print("\n".join(bad) or "layers: no folder of src/ or tests/ includes a higher one")
sys.exit(1 if bad else 0)
