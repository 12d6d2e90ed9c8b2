"""The program's version, read from the project line of CMakeLists.txt: the one place it is written."""

import os
import re

_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
with open(os.path.join(_ROOT, "CMakeLists.txt"), encoding="utf-8") as _f:
    VERSION = re.search(r"project\(\S+ VERSION (\d+(?:\.\d+)*)", _f.read()).group(1)
