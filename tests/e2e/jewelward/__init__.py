"""Jewelward's end-to-end tests: the helpers every scenario shares, and the
scenarios by area. Each module imports only from those listed before it:

    checks.py       Failure and check, what every check raises
    pictures.py     the screen's layout and comparing screenshots with the data pictures
    session.py      one scenario's Xvfb, game, keys, screenshots, captured sound and waits
    sound.py        telling the data's music tracks and sound effects in the capture
    world.py        places in the world, saves, the ways into play, checks of the view
    scenarios_start.py  start and title: the title, story pages, message boxes, data faults
    scenarios_play.py   play and save: walking, the view, saving and resuming
    scenarios_fight.py  fight and feedback: healing, swings, hurts, notices, the HUD
    scenarios_sound.py  music and effects: tracks by zone, effects over the music
    scenarios_ends.py   the ends: ESC and the close button, game over, victory

A new scenario is a scenario_NAME(s) in the scenarios_*.py of its area,
entered in that file's SCENARIOS; ../jewelward_e2e.py runs it by NAME.
"""

import os
import sys

# The shared Xvfb helpers (tests/support/xvfb.py), for every module here.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
