#!/usr/bin/env python3
"""What the player must always see, in the real game under Xvfb: every
villager and jewel whole where it stands, and the hero found on the screen at
places where something taller stands over him.

usage: in_view_e2e.py CASE GAME DATA_DIR OUT_DIR
CASE is "standing" (the villagers and jewels) or "hero" (the hero's places).

Each place is reached as a player reaches it: a save resumed with F2 on the
title. The hero's places are read from the hero's walk grid: every cell he can
walk to from the start whose left, right and lower neighbours are blocked (a
notch in a wood or a wall), a cell just under each one-cell stub of wall he
can pass, and the walkable row between the first houses.
"""

import os
import re
import signal
import sys
from collections import deque

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from jewelward.checks import check  # noqa: E402
from jewelward.pictures import FUZZ, HUD_BOX, MASK, diff_fraction, pixel, sprite_match  # noqa: E402
from jewelward.session import Session, run_scenario  # noqa: E402
from jewelward.world import resume, write_save  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src")
CELL, SCREEN_W, SCREEN_H, WORLD = 32, 640, 480, 3200
HERO_START = (272, 192)  # a new game's hero, top-left corner
ROW_BETWEEN_HOUSES = (128, 96)  # a walkable row near the start, roofs above and below it


def constants(name, text):
    """The {x, y} pairs of a C++ array initialiser `name[...] = {{x, y}, ...}`."""
    body = re.search(r"%s\[[^\]]*\]\s*=\s*\{(.*?)\};" % name, text, re.S)
    check(body is not None, "no %s in the game's source" % name)
    return [(int(x), int(y)) for x, y in re.findall(r"\{\s*(-?\d+)\s*,\s*(-?\d+)\s*\}", body.group(1))]


def standing_figures():
    """[(label, picture file, world place)] of every villager and jewel."""
    with open(os.path.join(SOURCE, "actors", "roster.cpp")) as f:
        text = f.read()
    villagers = constants("villagerPlaces", text)
    files = re.findall(r'"([^"]+\.bmp)"', re.search(r"villagerFiles\[[^\]]*\]\s*=\s*\{(.*?)\};", text, re.S).group(1))
    jewels = constants("jewelPlaces", text)
    check(len(villagers) == 5 and len(files) == 5 and len(jewels) == 3,
          "read %d villagers, %d villager pictures and %d jewels from the source" % (len(villagers), len(files),
                                                                                  len(jewels)))
    return ([("villager %d" % i, files[i], villagers[i]) for i in range(5)] +
            [("jewel %d" % i, "jewel.bmp", jewels[i]) for i in range(3)])


def hero_grid():
    with open(os.path.join(SOURCE, "world", "walk_grids.cpp")) as f:
        text = f.read()
    rows = re.findall(r'"([01]{100})"', text[text.index("heroGrid["):text.index("enemyGrid[")])
    check(len(rows) == 100, "read %d rows of the hero's grid" % len(rows))
    return rows


def hero_places():
    """[(label, hero's top-left corner)] of the places to find him at. His
    reference cell is one right of and one below his top-left cell."""
    rows = hero_grid()

    def free(r, c):
        return 0 <= r < 100 and 0 <= c < 100 and rows[r][c] == "0"

    start = (HERO_START[1] // CELL + 1, HERO_START[0] // CELL + 1)
    reached, queue = {start}, deque([start])
    while queue:
        r, c = queue.popleft()
        for n in ((r + 1, c), (r - 1, c), (r, c + 1), (r, c - 1)):
            if free(*n) and n not in reached:
                reached.add(n)
                queue.append(n)
    corner = lambda r, c: ((c - 1) * CELL, (r - 1) * CELL)  # noqa: E731
    places = [("notch at cell (%d, %d)" % cell, corner(*cell)) for cell in sorted(reached)
              if not free(cell[0], cell[1] - 1) and not free(cell[0], cell[1] + 1) and not free(cell[0] + 1, cell[1])]
    places += [("under the stub at cell (%d, %d)" % (r, c), corner(r + 1, c)) for r in range(100) for c in range(100)
               if not free(r, c) and free(r, c - 1) and free(r, c + 1) and (r + 1, c) in reached]
    ref = (ROW_BETWEEN_HOUSES[1] // CELL + 1, ROW_BETWEEN_HOUSES[0] // CELL + 1)
    check(ref in reached, "the row between the houses is not reachable")
    places.append(("the row between the first houses", ROW_BETWEEN_HOUSES))
    check(sum(1 for label, _ in places if label.startswith("notch")) >= 1, "no notch found in the hero's grid")
    check(sum(1 for label, _ in places if label.startswith("under the stub")) >= 1, "no stub found")
    return places


def camera_for(x, y, w, h):
    """A camera that shows the world rectangle near the view's middle."""
    cx = min(max(0, x + w // 2 - SCREEN_W // 2), WORLD - SCREEN_W)
    cy = min(max(0, y + h // 2 - SCREEN_H // 2), WORLD - SCREEN_H)
    return cx, cy


def overlay_pixel(overlay, x, y):
    slot = overlay.slots.get(y // 64 * 50 + x // 64)
    return overlay.atlas.pixel(slot[0] + x % 64, slot[1] + y % 64)


def case_standing(s):
    """Every villager and jewel shows whole where it stands."""
    s.start_x()
    failures = []
    for label, picture_name, (x, y) in standing_figures():
        picture = s.picture(picture_name)
        camera = camera_for(x, y, picture.w, picture.h)
        at = (x - camera[0], y - camera[1])
        # The hero stands away from it, in the view's top-left corner.
        hero = (camera[0] + 8, camera[1] + 8) if at[1] > 110 or at[0] > 110 else (camera[0] + 400, camera[1] + 300)
        run_dir = s.data_copy()
        write_save(run_dir, camera=camera, hero=hero)
        s.start_game()
        resume(s)
        # Awaited: an enemy wandering past it for a moment must not decide it.
        shot, _ = s.await_screen(label, lambda shot: sprite_match(shot, at[0], at[1], picture) >= 0.97, 8)
        match = sprite_match(shot, at[0], at[1], picture)
        print("%s (%s) at (%d, %d): %.1f %% of it shows" % (label, picture_name, x, y, 100 * match))
        if match < 0.97:
            failures.append("%s at (%d, %d): only %.1f %% of it shows" % (label, x, y, 100 * match))
        check(s.quit_with("Escape", 10) == 0, "%s: ESC in play did not end with 0" % label)
    check(not failures, "\n".join(failures))


def case_hero(s):
    """The hero is found on the screen wherever something stands over him: at
    least nine in ten of his pixels show something other than what would be
    there without him (the world, and the overlay where it covers)."""
    sheet = s.picture("Avatar.bmp")
    frame = sheet.crop(0, 0, 96, 96)  # a resumed hero faces down, standing
    world = s.picture("worldMap.bmp")
    overlay = s.world_overlay()
    s.start_x()
    failures = []
    for label, hero in hero_places():
        camera = camera_for(hero[0], hero[1], 96, 96)
        at = (hero[0] - camera[0], hero[1] - camera[1])
        run_dir = s.data_copy()
        write_save(run_dir, camera=camera, hero=hero)
        s.start_game()
        resume(s)
        hidden = covered = 0
        without = []  # (screen x, screen y, what would show there without him)
        for v in range(96):
            for u in range(96):
                i = (v * 96 + u) * 3
                if tuple(frame.data[i:i + 3]) == MASK:
                    continue
                wx, wy = hero[0] + u, hero[1] + v
                under = overlay.covers(wx, wy)
                covered += under
                without.append((at[0] + u, at[1] + v, overlay_pixel(overlay, wx, wy) if under
                                else world.pixel(wx, wy)))

        def found(shot):
            shown = sum(1 for sx, sy, plain in without
                        if max(abs(a - b) for a, b in zip(pixel(shot, sx, sy), plain)) > FUZZ)
            return shown / len(without)

        def fits(shot):
            return found(shot) >= 0.9 and diff_fraction(shot, world, excludes=((at[0], at[1], 96, 96), HUD_BOX),
                                                        ref_at=camera) < 0.2

        shot, _ = s.await_screen(label, fits, 8)
        share = found(shot)
        print("%s, hero at (%d, %d): the overlay covers %.0f %% of him; %.1f %% of him found" %
              (label, hero[0], hero[1], 100 * covered / len(without), 100 * share))
        if share < 0.9:
            failures.append("%s, hero at (%d, %d): only %.1f %% of him found, %.0f %% under the overlay"
                            % (label, hero[0], hero[1], 100 * share, 100 * covered / len(without)))
        check(s.quit_with("Escape", 10) == 0, "%s: ESC in play did not end with 0" % label)
    check(not failures, "\n".join(failures))


CASES = {"standing": case_standing, "hero": case_hero}


def main(argv):
    if len(argv) != 5 or argv[1] not in CASES:
        sys.stderr.write(__doc__)
        return 2
    name = "in_view_" + argv[1]
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    session = Session(name, os.path.abspath(argv[2]), os.path.abspath(argv[3]), os.path.abspath(argv[4]))
    return run_scenario(CASES[argv[1]], name, session)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
