"""The world: places in it (walls, a jewel, the dark lord, tall things beside
the hero, the enemies), the save file written and read, the ways into play
(a new game, a resumed one), and checks of the view of the world."""

import os
import subprocess
import time

from .checks import check
from .pictures import HERO_BOX, HUD_BOX, SCREEN_H, SCREEN_W, best_cell, diff_fraction, expect_screen
from .session import APPEAR

# From the start (272, 192) the hero can walk 224 pixels down, to the house at
# (272, 416), whose roof then hides his legs; from there 368 pixels right, to
# the wall at (640, 416). The
# camera follows: camera = hero - (272, 192).
DOWN_TO_WALL = (0, 224)
RIGHT_TO_WALL = (368, 224)

JEWEL_HERO = (1592, 1992)  # the hero's centre 10 pixels left of the first jewel's (1650, 2000, 48 x 80)

BOSS_START = (2580, 2496)

# The hero resumed beside something taller than he is: (label, hero position,
# camera, in front). Just south of a wood and of a house, he stands where a
# step north is refused (his reference cell under the blocked one, in its top
# step of 4 pixels), in front of the drawn face: every pixel of him shows.
# Just north of a house, in the free cell above it, he stands behind it: the
# roof's eaves hide his legs, not his head. The trees of a wood rise higher
# than a roof (a step from their edge he is all but hidden), so a cell further
# north he stands under the canopy's edge, its lower crowns over his legs.
OVERLAY_CASES = [
    ("south of a house", (400, 380), (128, 188), True),     # blocked cell (11, 13)
    ("south of a wood", (2512, 348), (2240, 156), True),    # blocked cell (10, 79)
    ("north of a house", (208, 416), (0, 224), False),      # blocked cell (15, 7)
    ("under a wood's edge", (2416, 896), (2144, 704), False),  # blocked cell (31, 76)
]

NEW_GAME_SAVE = "0\n0\n272\n192\n0\n1\n25\n25\n20\n20\n0\n10\n0\n0\n0\n"


def write_save(run_dir, camera, hero, zone=0, level=1, life=25, max_life=25, magic=20, max_magic=20,
               experience=0, next_level=10, jewels=(0, 0, 0)):
    values = [camera[0], camera[1], hero[0], hero[1], zone, level, life, max_life, magic, max_magic,
              experience, next_level] + list(jewels)
    with open(os.path.join(run_dir, "heroData.txt"), "w") as f:
        f.write("".join("%d\n" % v for v in values))


def read_save(run_dir):
    with open(os.path.join(run_dir, "heroData.txt")) as f:
        return f.read()


def wait_save(run_dir, condition, timeout=5):
    """The save file's text once condition holds for it (or the last text)."""
    deadline = time.time() + timeout
    text = None
    while time.time() < deadline:
        try:
            text = read_save(run_dir)
        except OSError:
            text = None
        if text is not None and condition(text):
            break
        time.sleep(0.05)
    return text


ENEMY_SIZES = {"lizard": (90, 100), "ogre": (96, 96)}  # a frame of Lizard.bmp and of ogre.bmp
ENEMY_SHEETS = {"lizard": "Lizard.bmp", "ogre": "ogre.bmp"}

ENEMY_STEP = 4 / 7 * 100  # pixels per second an enemy walks (4 every 7 ticks, 100 ticks a second)


def enemy_places(replay, data_dir, seed, work):
    """[(kind, x, y)] of every lizard and ogre as the game places them for a
    seed, from the replay tool (the same placement code, no display)."""
    with open(os.path.join(work, "place.save"), "w") as f:
        f.write(NEW_GAME_SAVE)
    script = os.path.join(work, "place.replay")
    with open(script, "w") as f:
        f.write("seed %d\nsave place.save\n2 -\n1 F2\n1 -\n" % seed)
    out = subprocess.run([replay, "--data", data_dir, "--no-effects", script], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, universal_newlines=True, check=True).stdout
    places = []
    for line in out.splitlines():
        words = line.replace(":", "").split()
        if words and words[0] in ("lizard", "ogre"):
            places.append((words[0], int(words[3]), int(words[5])))
    check(len(places) == 70, "the replay tool placed %d enemies, not 70" % len(places))
    return places


def enter_game(s):
    """ENTER four times from the title: three story pages, then play."""
    for page in ("bitmap1.bmp", "bitmap2.bmp", "bitmap3.bmp"):
        s.press("Return")
        s.wait_screen(page, lambda shot, p=page: diff_fraction(shot, s.picture(p)) < 0.01, APPEAR)
    s.music_mark = s.sound_mark()  # the home track starts at this press
    s.press("Return")
    world = s.picture("worldMap.bmp")
    play = s.wait_screen("play", lambda shot: diff_fraction(shot, world, excludes=(HERO_BOX, HUD_BOX)) < 0.15, APPEAR)
    s.music_seen = s.sound_mark()  # and has started by now
    return play


def resume(s):
    """F2 on the title; returns once the title has gone."""
    s.music_mark = s.sound_mark()  # the saved zone's track starts at this press
    s.press("F2")
    title = s.picture("Main Menu.bmp")
    shown = s.wait_screen("resumed", lambda shot: diff_fraction(shot, title) > 0.5, APPEAR)
    s.music_seen = s.sound_mark()  # and has started by now
    return shown


def view_condition(picture, camera, limit=0.15):
    return lambda shot: diff_fraction(shot, picture, excludes=(HERO_BOX, HUD_BOX), ref_at=camera,
                                      row_step=4) < limit


def expect_world_view(shot, picture, camera, label, wrong=(), limit=0.15):
    """The screen, outside the hero and the HUD, shows picture at camera, and
    clearly not any of the (picture, camera) views of wrong: each of those is
    first checked to differ from the expected view, so that this can fail."""
    excludes = (HERO_BOX, HUD_BOX)
    d = expect_screen(shot, picture, "%s at camera %s" % (label, camera), limit, excludes, camera)
    expected = picture.crop(camera[0], camera[1], SCREEN_W, SCREEN_H)
    for other_picture, other_camera in wrong:
        apart = diff_fraction(expected, other_picture, excludes=excludes, ref_at=other_camera)
        check(apart > 0.1, "%s: the art cannot tell the expected view from %s at %s (%.1f %% differ)"
              % (label, other_picture.name, other_camera, 100 * apart))
        other = diff_fraction(shot, other_picture, excludes=excludes, ref_at=other_camera)
        check(other > 2 * d + 0.05, "%s: the screen matches %s at %s about as well (%.1f %% vs %.1f %%)"
              % (label, other_picture.name, other_camera, 100 * other, 100 * d))
    return d


def expect_camera(shot, picture, camera, label):
    """Of the cameras up to 12 pixels (3 steps) away along either axis, the
    screen fits picture at camera best."""
    near = [(camera[0] + d, camera[1]) for d in range(-12, 13, 4)] + \
        [(camera[0], camera[1] + d) for d in range(-12, 13, 4) if d]
    scored = sorted((diff_fraction(shot, picture, excludes=(HERO_BOX, HUD_BOX), ref_at=(x, y), row_step=2), (x, y))
                    for x, y in near if x >= 0 and y >= 0 and x + SCREEN_W <= picture.w and y + SCREEN_H <= picture.h)
    fit = dict((c, d) for d, c in scored)[camera]
    check(scored[0][1] == camera and (len(scored) == 1 or scored[1][0] > fit),
          "%s: the screen fits camera %s best (%.2f %%), not %s (%.2f %%)"
          % (label, scored[0][1], 100 * scored[0][0], camera, 100 * fit))


def find_camera_x(shot, picture, camera_y, candidates):
    """The candidate camera x at which the screen best shows picture."""
    scored = sorted((diff_fraction(shot, picture, excludes=(HERO_BOX, HUD_BOX), ref_at=(x, camera_y),
                                   row_step=8), x) for x in candidates)
    return scored[0][1]


def expect_hero(session, shot, sheet_name, columns, label, rows=range(8), cell=(96, 96), at=HERO_BOX[:2],
                camera=None):
    """A frame of the hero's sheet stands at `at`; returns (row, column). With
    the camera given, what the world's overlay draws over him (he may stand
    behind a roof) is left out."""
    sheet = session.picture(sheet_name)
    hidden = None
    if camera is not None:
        overlay = session.world_overlay()
        hidden = lambda x, y: overlay.covers(camera[0] + x, camera[1] + y)  # noqa: E731
    match, where = best_cell(shot, at[0], at[1], sheet, cell[0], cell[1],
                             [(r, c) for r in rows for c in range(columns)], hidden)
    check(match >= 0.8, "%s: no frame of %s at %s (best %.0f %% of its pixels, cell %s)"
          % (label, sheet_name, at, 100 * match, where))
    return where
