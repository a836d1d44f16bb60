"""Jewelward's end-to-end tests: the helpers every scenario shares. Each
module imports only from those listed before it:

    checks.py       Failure and check, what every check raises
    pictures.py     the screen's layout and comparing screenshots with the data pictures
    session.py      one scenario's Xvfb, game, keys, screenshots, captured sound and waits
    sound.py        telling the data's music tracks and sound effects in the capture
    world.py        places in the world, saves, the ways into play, checks of the view

The scenarios themselves are in ../jewelward_e2e.py.
"""

import os
import sys

# The shared Xvfb helpers (tests/support/xvfb.py), for every module here.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
