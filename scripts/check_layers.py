#!/usr/bin/env python3
"""The house's layers: a folder of src/ includes only its own folder and the folders below it."""
import glob
import os
import re
import sys

ORDER = ["base", "platform", "config", "engine", "ownership", "report", "update", "ui", "app", "collect"]
RANK = {folder: i for i, folder in enumerate(ORDER)}
src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
bad = []
for path in sorted(glob.glob(os.path.join(src, "*", "*"))):
    folder = os.path.basename(os.path.dirname(path))
    for line in open(path, encoding="utf-8", errors="replace"):
        m = re.match(r'#include "([a-z]+)/', line)
        if m and RANK.get(m.group(1), -1) > RANK.get(folder, len(ORDER)):
            bad.append("%s: %s reaches a higher layer" % (os.path.relpath(path, src), line.strip()))
print("\n".join(bad) or "layers: no folder includes a higher one")
sys.exit(1 if bad else 0)
