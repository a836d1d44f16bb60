"""Play and save: walking and the view that follows the hero, the hero in
front of and behind tall things, saving with F1 and resuming with F2."""

import os
import time

from .checks import check
from .pictures import FUZZ, HERO_BOX, HUD_BOX, MASK, NOTICE_BOX, best_cell, diff_fraction, pixel, share_uncovered
from .session import APPEAR
from .world import (DOWN_TO_WALL, NEW_GAME_SAVE, OVERLAY_CASES, RIGHT_TO_WALL, enter_game, expect_camera,
                    expect_hero, expect_world_view, resume, view_condition, wait_save, write_save)


def scenario_walk(s):
    """Down, then right from the start: the view scrolls while the hero stays
    at the screen's centre; both walks end at walls, so the cameras are known."""
    s.data_copy()
    s.start_x()
    s.start_game()
    start = enter_game(s)
    world = s.picture("worldMap.bmp")
    s.hold_until("Down", "walking-down", view_condition(world, DOWN_TO_WALL), 6)
    down = s.shot("after-down")
    expect_world_view(down, world, DOWN_TO_WALL, "after walking down", wrong=[(world, (0, 0))])
    expect_camera(down, world, DOWN_TO_WALL, "after walking down")
    row, _ = expect_hero(s, down, "Avatar.bmp", 8, "after walking down", camera=DOWN_TO_WALL)
    check(row == 4, "the hero faces row %d after walking down, expected 4 (down)" % row)
    s.hold_until("Right", "walking-right", view_condition(world, RIGHT_TO_WALL), 8)
    right = s.shot("after-right")
    expect_world_view(right, world, RIGHT_TO_WALL, "after walking right", wrong=[(world, DOWN_TO_WALL)])
    expect_camera(right, world, RIGHT_TO_WALL, "after walking right")
    row, _ = expect_hero(s, right, "Avatar.bmp", 8, "after walking right", camera=RIGHT_TO_WALL)
    check(row == 0, "the hero faces row %d after walking right, expected 0 (right)" % row)
    check(diff_fraction(right, start, excludes=(HERO_BOX, HUD_BOX)) > 0.05, "the view did not move")
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


def scenario_save_resume(s):
    """F1 in a new game writes the starting values; a later save after a walk
    is resumed by F2 in a new run at the saved camera and position."""
    run_dir = s.data_copy()
    s.start_x()
    s.start_game()
    enter_game(s)
    s.press("F1")
    saved = wait_save(run_dir, lambda text: True)
    check(saved == NEW_GAME_SAVE, "the save of a new game is %r, expected %r" % (saved, NEW_GAME_SAVE))
    world = s.picture("worldMap.bmp")
    s.hold_until("Down", "walking-down", view_condition(world, DOWN_TO_WALL), 6)
    s.press("F1")
    where = ["0", "224", "272", "416", "0"]  # camera, hero, zone
    walked = wait_save(run_dir, lambda text: text.split("\n")[:5] == where)
    check(walked.split("\n")[:5] == where, "after walking down the save starts %r, expected %r"
          % (walked.split("\n")[:5], where))
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")

    s.start_game()
    back = resume(s)
    expect_world_view(back, world, DOWN_TO_WALL, "resumed", wrong=[(world, (0, 0))])
    expect_camera(back, world, DOWN_TO_WALL, "resumed")
    expect_hero(s, back, "Avatar.bmp", 8, "resumed", camera=DOWN_TO_WALL)
    os.remove(os.path.join(run_dir, "heroData.txt"))
    s.press("F1")
    again = wait_save(run_dir, lambda text: True)
    check(again == walked, "a save right after the resume is %r, expected the resumed %r" % (again, walked))
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


def scenario_save_fails(s):
    """A folder at "heroData.txt": F1 shows a notice over the play frame and a
    line on standard error, play goes on, the notice goes after about two
    seconds, ESC ends with 0 and the folder is untouched. Then a link planted
    at a temporary name: F1 saves, and the link's target is untouched. Last,
    "heroData.txt" a link to the save in another folder (a synced one): F1
    saves through the link, which stays, and F2 in a new run resumes from
    that file."""
    run_dir = s.data_copy()
    folder = os.path.join(run_dir, "heroData.txt")
    os.mkdir(folder)
    s.start_x()
    s.start_game()
    enter_game(s)
    world = s.picture("worldMap.bmp")
    s.press("F1", hold=0.5)  # held: told once
    told = s.wait_screen("notice", lambda shot: diff_fraction(shot, world, box=NOTICE_BOX) > 0.5, APPEAR)
    expect_world_view(told, world, (0, 0), "play under the notice", limit=0.2)
    s.hold_until("Down", "walking-under-notice", view_condition(world, DOWN_TO_WALL), 6)
    s.wait_screen("notice-gone", lambda shot: diff_fraction(shot, world, box=NOTICE_BOX, ref_at=(8, 396 + 224))
                  < 0.2, 5)
    out, err = s.output()
    lines = [line for line in err.splitlines() if line.startswith("Could not save")]
    check(len(lines) == 1, "one held F1 should tell one line on standard error, got %r" % lines)
    check('a folder is in the way of "heroData.txt"' in lines[0], "the line says %r" % lines[0])
    check(s.quit_with("Escape", 10) == 0, "ESC in play after a failed save did not end with 0")
    check(os.path.isdir(folder) and not os.listdir(folder), "the folder at heroData.txt was changed")
    check(not [n for n in os.listdir(run_dir) if n.startswith("heroData.txt.")], "a temporary file was left")

    os.rmdir(folder)
    target = os.path.join(s.tmp, "precious.txt")
    with open(target, "w") as f:
        f.write("keep me\n")
    os.symlink(target, os.path.join(run_dir, "heroData.txt.new"))
    os.symlink(target, os.path.join(run_dir, "heroData.txt.saving-XXXXXX"))
    s.start_game()
    enter_game(s)
    s.press("F1")
    saved = wait_save(run_dir, lambda text: True)
    check(saved == NEW_GAME_SAVE, "the save beside a planted link is %r" % saved)
    with open(target) as f:
        check(f.read() == "keep me\n", "F1 wrote through a link planted at a temporary name")
    for name in ("heroData.txt.new", "heroData.txt.saving-XXXXXX"):
        check(os.path.islink(os.path.join(run_dir, name)), "the planted link %s was removed" % name)
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")

    synced = os.path.join(s.tmp, "synced")
    os.mkdir(synced)
    linked = os.path.join(synced, "save.txt")
    with open(linked, "w") as f:
        f.write("the previous save\n")
    save = os.path.join(run_dir, "heroData.txt")
    os.remove(save)
    os.symlink(linked, save)
    s.start_game()
    enter_game(s)
    s.hold_until("Down", "walking-down-linked", view_condition(world, DOWN_TO_WALL), 6)
    s.press("F1")
    where = ["0", "224", "272", "416", "0"]  # camera, hero, zone
    walked = wait_save(run_dir, lambda text: text.split("\n")[:5] == where)
    check(walked is not None and walked.split("\n")[:5] == where, "the linked save holds %r" % walked)
    check(os.path.islink(save) and os.readlink(save) == linked, "F1 replaced the link at heroData.txt")
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")
    # Counted once the game has ended: F1 saves in every tick it is held, so
    # a later save of the same press may still be writing its temporary file
    # when the first one has reached the linked file.
    left = [n for folder in (run_dir, synced) for n in os.listdir(folder) if n.startswith("heroData.txt.saving-")]
    check(left == ["heroData.txt.saving-XXXXXX"], "temporary files were left: %r" % left)
    s.start_game()
    back = resume(s)
    expect_camera(back, world, DOWN_TO_WALL, "resumed through the link")
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


def scenario_save_during_swing(s):
    """F1 while the sword swings (92 ticks in which keys wait): a tap 0.2 s
    after ENTER, then F1 held 0.5 s, then F1 held past the swing's end. Each
    time nothing is saved during the swing, and the whole save is there once
    it ends."""
    run_dir = s.data_copy()
    s.start_x()
    s.start_game()
    enter_game(s)
    time.sleep(1.2)  # the ENTER that started play may have started a swing: let it end
    save = os.path.join(run_dir, "heroData.txt")
    for label, f1_seconds in (("a tap", 0.1), ("held 0.5 s", 0.5), ("held past the swing", 1.5)):
        check(not os.path.exists(save), "%s: a save is there before F1" % label)
        pressed = time.time()
        s.press("Return", hold=0.08)
        time.sleep(max(0.0, pressed + 0.2 - time.time()))
        s.xdo("keydown", "F1")
        time.sleep(min(f1_seconds, 0.5))
        if time.time() - pressed < 0.75:  # still within the swing, with room to spare
            check(not os.path.exists(save), "%s: F1 saved during the swing" % label)
        time.sleep(max(0.0, f1_seconds - 0.5))
        s.xdo("keyup", "F1")
        saved = wait_save(run_dir, lambda text: True, timeout=3)
        check(saved == NEW_GAME_SAVE, "%s: F1 during a swing left the save %r, expected the 15 lines %r"
              % (label, saved, NEW_GAME_SAVE))
        time.sleep(0.3)
        os.remove(save)
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


def scenario_three_quarters(s):
    """For each case: resumed beside something tall, the hero is whole in
    front of it and partly hidden behind it; the view around him is the world
    picture, the overlay drawn over it changing nothing."""
    sheet = s.picture("Avatar.bmp")
    world = s.picture("worldMap.bmp")
    overlay = s.world_overlay()
    cells = [(r, c) for r in range(8) for c in range(8)]
    s.start_x()
    for label, hero, camera, in_front in OVERLAY_CASES:
        run_dir = s.data_copy()
        write_save(run_dir, camera=camera, hero=hero)
        s.start_game()
        resume(s)
        at = (hero[0] - camera[0], hero[1] - camera[1])
        hero_box = (at[0], at[1], 96, 96)

        def measure(shot):
            """(view as the world, share of the hero shown, his frame, share the overlay leaves him)"""
            view = diff_fraction(shot, world, excludes=(hero_box, HUD_BOX), ref_at=camera)
            match, where = best_cell(shot, at[0], at[1], sheet, 96, 96, cells)
            frame = sheet.crop(where[1] * 96, where[0] * 96, 96, 96)
            return view, match, where, share_uncovered(frame, overlay, *hero)

        def fits(shot):
            view, match, _, uncovered = measure(shot)
            return view < 0.05 and (match >= 0.97 if in_front else abs(match - uncovered) <= 0.03)

        # Awaited: an enemy wandering over him for a moment must not decide it.
        shot, _ = s.await_screen(label, fits, 8)
        view, match, where, uncovered = measure(shot)
        print("%s: %.1f %% of the hero's frame %s shows, the overlay leaves %.1f %% of it"
              % (label, 100 * match, where, 100 * uncovered))
        check(view < 0.05, "%s: %.0f %% of the view around the hero is not the world" % (label, 100 * view))
        if in_front:
            check(uncovered >= 0.97, "%s: the overlay covers %.1f %% of the hero, though he stands in front"
                  % (label, 100 * (1 - uncovered)))
            check(match >= 0.97, "%s: only %.1f %% of the hero shows, though he stands in front"
                  % (label, 100 * match))
        else:
            # The case itself: he stands where the overlay hides part of him, not all.
            check(0.2 <= uncovered <= 0.9, "%s: the overlay leaves %.1f %% of the hero; the case must hide "
                  "part of him" % (label, 100 * uncovered))
            # All of him the overlay leaves shows, and nothing of him it covers.
            check(abs(match - uncovered) <= 0.03, "%s: %.1f %% of the hero shows as himself, where the "
                  "overlay leaves %.1f %%" % (label, 100 * match, 100 * uncovered))
        check(s.quit_with("Escape", 10) == 0, "%s: ESC in play did not end with 0" % label)


def scenario_hero_through_overlay(s):
    """For each place where something stands in front of the hero: every
    pixel of him that the overlay covers shows something other than the
    overlay (his outline or the overlay thinned over him), so the player sees
    where he is; the world around him is the world picture."""
    sheet = s.picture("Avatar.bmp")
    world = s.picture("worldMap.bmp")
    overlay = s.world_overlay()
    cells = [(r, c) for r in range(8) for c in range(8)]
    s.start_x()
    for label, hero, camera, in_front in OVERLAY_CASES:
        if in_front:
            continue
        run_dir = s.data_copy()
        write_save(run_dir, camera=camera, hero=hero)
        s.start_game()
        resume(s)
        at = (hero[0] - camera[0], hero[1] - camera[1])
        hidden = lambda x, y: overlay.covers(camera[0] + x, camera[1] + y)  # noqa: E731
        # Awaited: an enemy wandering over him for a moment must not decide it.
        shot = s.wait_screen(label, lambda shot: diff_fraction(
            shot, world, excludes=((at[0], at[1], 96, 96), HUD_BOX), ref_at=camera) < 0.05 and
            best_cell(shot, at[0], at[1], sheet, 96, 96, cells, hidden)[0] >= 0.97, 8)
        match, where = best_cell(shot, at[0], at[1], sheet, 96, 96, cells, hidden)
        frame = sheet.crop(where[1] * 96, where[0] * 96, 96, 96)
        covered = shown = 0
        for y in range(96):
            for x in range(96):
                if tuple(pixel(frame, x, y)) == MASK or not hidden(at[0] + x, at[1] + y):
                    continue
                covered += 1
                seen = pixel(shot, at[0] + x, at[1] + y)
                plain = pixel(world, camera[0] + at[0] + x, camera[1] + at[1] + y)
                shown += max(abs(a - b) for a, b in zip(seen, plain)) > FUZZ
        print("%s: %d of the hero's pixels under the overlay, %d of them shown" % (label, covered, shown))
        check(covered > 50, "%s: the overlay covers only %d of his pixels: no case" % (label, covered))
        check(shown >= 0.9 * covered, "%s: only %d of the %d pixels the overlay covers show him"
              % (label, shown, covered))
        check(s.quit_with("Escape", 10) == 0, "%s: ESC in play did not end with 0" % label)


SCENARIOS = {
    "walk": scenario_walk,
    "save_resume": scenario_save_resume,
    "save_fails": scenario_save_fails,
    "save_during_swing": scenario_save_during_swing,
    "three_quarters": scenario_three_quarters,
    "hero_through_overlay": scenario_hero_through_overlay,
}
