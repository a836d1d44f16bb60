#!/usr/bin/env python3
"""End-to-end scenarios: the real jewelward binary under its own Xvfb, driven
like a player with xdotool, checked by screenshots and by the captured sound.

usage: jewelward_e2e.py SCENARIO GAME DATA_DIR OUT_DIR

Every picture check compares the screen with the data files of DATA_DIR (never
with fixed colours), so the checks hold whatever the art looks like. Every
sound check compares the captured output with the WAV files of DATA_DIR.
On a failure the screenshots of the scenario are kept as PNG files in
OUT_DIR/SCENARIO together with the game's output.

Only the Python standard library is used; the tools called are Xvfb, xdotool,
xdpyinfo, import and convert (ImageMagick), and xmessage (the library's box,
which the game raises only before its screen mode is set).
A close request is sent as a WM_DELETE_WINDOW ClientMessage through libX11.
"""

import os
import shutil
import signal
import sys

from jewelward import scenarios_ends, scenarios_fight, scenarios_play, scenarios_sound, scenarios_start
from jewelward.session import Session, run_scenario

# Every scenario by its name (ctest runs it as e2e_NAME), from the file of its area.
SCENARIOS = {}
for _module in (scenarios_start, scenarios_play, scenarios_fight, scenarios_sound, scenarios_ends):
    SCENARIOS.update(_module.SCENARIOS)

# Tool -> the Debian package that brings it.
TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool", "xdpyinfo": "x11-utils", "xmessage": "x11-utils",
         "import": "imagemagick", "convert": "imagemagick"}


def main(argv):
    if len(argv) != 5 or argv[1] not in SCENARIOS:
        print(__doc__)
        print("scenarios: " + ", ".join(sorted(SCENARIOS)))
        return 2
    name, game, data_dir, out_root = argv[1:]
    missing = ["%s (package %s)" % (tool, package) for tool, package in TOOLS.items() if not shutil.which(tool)]
    if missing:
        print("FAILED %s: missing tools: %s" % (name, ", ".join(missing)))
        return 1
    # ctest's timeout sends SIGTERM: end through run_scenario's clean-up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    session = Session(name, os.path.abspath(game), os.path.abspath(data_dir), os.path.abspath(out_root))
    return run_scenario(SCENARIOS[name], name, session)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
