"""Fight and feedback: healing and the swing's frames, the hurt flash, the
"Saved" notice and the HUD's level, experience and jewels."""

import time

from .checks import Failure, check
from .pictures import (HERO_BOX, HUD_BOX, HUD_PANEL, MASK, SCREEN_W, bar_count, best_cell, diff_fraction, near,
                       pixel)
from .session import APPEAR, SOUND_BYTES_PER_SECOND
from .sound import Effects, expect_effect
from .world import BOSS_START, NEW_GAME_SAVE, enter_game, expect_hero, resume, wait_save, write_save


def scenario_heal_and_swing(s):
    """Resumed with life 10: right Shift heals to full for magic; ENTER shows
    the attack frames for the swing, then the standing frame again."""
    run_dir = s.data_copy()
    write_save(run_dir, camera=(0, 0), hero=(272, 192), life=10, magic=20)
    s.start_x()
    s.start_game()
    first = resume(s)
    life_sheet, magic_sheet = s.picture("life_bar.bmp"), s.picture("magic_bar.bmp")

    def bars(shot):
        life = bar_count(shot, life_sheet, life_sheet, 15)
        magic = bar_count(shot, magic_sheet, magic_sheet, 31)
        for what, (count, difference) in (("life", life), ("magic", magic)):
            check(difference < 0.1, "the %s bar matches no count of pips (best %d, %.0f %% differ)"
                  % (what, count, 100 * difference))
        return life[0], magic[0]

    check(bars(first) == (10, 20), "after the resume the bars show life/magic %s, expected (10, 20)"
          % (bars(first),))
    s.xdo("keydown", "62")  # right Shift by its keycode
    time.sleep(0.1)
    s.xdo("keyup", "62")
    # 6 life for 2 magic per tick until full: 10 -> 16 -> 22 -> 25, magic 14.
    healed = s.wait_screen("healed", lambda shot: bars(shot) != (10, 20), APPEAR)
    check(bars(healed) == (25, 14), "after healing the bars show life/magic %s, expected (25, 14)"
          % (bars(healed),))

    standing = expect_hero(s, first, "Avatar.bmp", 8, "before the swing")
    walk_sheet, attack_sheet = s.picture("Avatar.bmp"), s.picture("avatar attacks.bmp")

    def fits(shot):
        """How well the best walking and the best attack frame of the
        standing row fit the hero's place."""
        walk = best_cell(shot, HERO_BOX[0], HERO_BOX[1], walk_sheet, 96, 96,
                         [(standing[0], c) for c in range(8)])
        attack = best_cell(shot, HERO_BOX[0], HERO_BOX[1], attack_sheet, 96, 96,
                           [(standing[0], c) for c in range(13)])
        return walk, attack

    def swinging(shot):
        walk, attack = fits(shot)
        return attack[0] >= 0.8 and attack[0] > walk[0]

    def standing_again(shot):
        walk, attack = fits(shot)
        return walk[0] >= 0.8 and walk[0] > attack[0]

    s.press("Return")
    # A swing lasts 92 ticks: screenshots within it show an attack frame.
    try:
        s.wait_screen("swinging", swinging, 2)
    except Failure:
        walk, attack = fits(s.shot("no-swing"))
        raise Failure("during the swing the hero shows no attack frame: attack cell %s fits %.0f %%, walking cell "
                      "%s %.0f %%" % (attack[1], 100 * attack[0], walk[1], 100 * walk[0]))
    try:
        after = s.wait_screen("after-swing", standing_again, APPEAR)
    except Failure:
        after = s.shot("after-swing")
    walk, attack = fits(after)
    check(walk[0] >= 0.8 and walk[0] > attack[0],
          "after the swing the hero shows no walking frame: walking cell %s fits %.0f %%, attack cell %s %.0f %%"
          % (walk[1], 100 * walk[0], attack[1], 100 * attack[0]))
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


def red_pixels(shot):
    """Pixels of the hero's box that are strongly red (the hurt flash)."""
    x0, y0, w, h = HERO_BOX
    count = 0
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            i = (y * shot.w + x) * 3
            r, g, b = shot.data[i:i + 3]
            if r > 140 and g < 0.55 * r and b < 0.55 * r:
                count += 1
    return count


def scenario_hurt_flash(s):
    """Resumed with the hero standing in the dark lord: his touch costs life,
    is heard, and the hero is drawn red; once the touches stop he is drawn as
    usual again. A swing beside him is heard with his wound."""
    effects = Effects(s.data_dir)
    run_dir = s.data_copy()
    hero = (BOSS_START[0] - 30, BOSS_START[1])  # his centre inside the boss's 96 x 96
    camera = (hero[0] - 272, hero[1] - 192)
    write_save(run_dir, camera=camera, hero=hero, zone=2, life=60, max_life=60)
    s.start_x()
    s.start_game()
    touched_from = s.sound_mark()
    resume(s)
    reds = []
    # Into the pushed-back boss again and again, until a screenshot catches
    # the flash: held longer, the hero would walk past the boss into
    # whatever lies beyond.
    s.xdo("keydown", "Right")
    try:
        until = time.time() + 1.5
        while (not reds or max(reds) < 300) and time.time() < until:
            reds.append(red_pixels(s.shot("touching-%d" % len(reds))))
    finally:
        s.xdo("keyup", "Right")
    check(max(reds) >= 300, "no screenshot shows the hero tinted red (red pixels %s)" % reds)
    released = time.time()
    # The red lasts 12 ticks after the last touch; the wait allows for a key
    # and a frame that come late on a loaded machine, not for a red that stays.
    calm, quiet = s.await_screen("calm", lambda shot: red_pixels(shot) * 10 < max(reds), 1.2)
    print("red pixels of the hero's box while touching %s, %d after %.2f s"
          % (reds, red_pixels(calm), time.time() - released))
    check(quiet, "1.2 s after the touches the hero is still red (%d pixels)" % red_pixels(calm))
    expect_hero(s, calm, "Avatar.bmp", 8, "after the flash")
    # The first touch comes at the first tick of play, which the screen showed
    # by music_seen (a loaded machine may take seconds to load the world).
    expect_effect(effects, "hurt", s.sound(touched_from, (s.music_seen - touched_from) / SOUND_BYTES_PER_SECOND
                                           + 1.0), "the first touch")
    # A swing beside him hurts him, and his cry is heard.
    mark = s.sound_mark()
    s.press("Return")
    expect_effect(effects, "boss", s.sound(mark, 1.0), "a swing beside the dark lord")
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


SAVED_PANEL = (12, 40, 20)       # the "Saved" notice's panel
NOTICE_PROBE = (20, 430)         # inside the notice's panel, left of its text
HUD_INK = (255, 236, 170)        # the level and experience text
XP_FILL = (120, 210, 255)        # the experience bar's filled part
XP_BAR = (490, 91, 130)          # its left end, row and length
SOCKET_CENTRES = [(490 + 25 * i + 10, 55) for i in range(3)]
SOCKET_FILL = (44, 40, 62)       # an empty jewel socket


def scenario_saved_notice(s):
    """F1 that saves shows "Saved" over the bottom of the screen with its own
    sound, once per press; the notice is gone about two seconds later."""
    effects = Effects(s.data_dir)
    run_dir = s.data_copy()
    s.start_x()
    s.start_game()
    enter_game(s)
    world = s.picture("worldMap.bmp")
    mark = s.sound_mark()
    pressed = time.time()
    s.press("F1")
    # The notice began after the start of the last screenshot without it.
    before = pressed
    while True:
        taken = time.time()
        shown = s.shot("saved")
        if near(pixel(shown, *NOTICE_PROBE), SAVED_PANEL):
            break
        before = taken
        check(time.time() - pressed < 2, "no \"Saved\" notice within 2 s of F1")
        time.sleep(0.05)
    probes = [NOTICE_PROBE, (620, 440), (150, 452)]  # along the panel, away from its text
    # Watched at once: the notice stood at the start of the last screenshot
    # that shows it and was gone by the end of the first that does not; its
    # two seconds (200 ticks) lie between that and its beginning, give or
    # take a late frame.
    last_seen = taken
    while True:
        taken = time.time()
        showing = any(near(pixel(s.shot("notice"), *p), SAVED_PANEL) for p in probes)
        if not showing:
            break
        last_seen = taken
        check(taken - pressed < 6, "the notice still stands %.1f s after F1" % (taken - pressed))
        time.sleep(0.05)
    lasted = time.time() - pressed
    print("the notice was last seen %.2f s and seen gone %.2f s after F1" % (last_seen - pressed, lasted))
    check(1.5 <= lasted, "the notice lasted only %.1f s" % lasted)
    check(last_seen - before <= 2.4, "the notice stood for at least %.2f s, though it lasts two seconds"
          % (last_seen - before))
    check(wait_save(run_dir, lambda text: True) == NEW_GAME_SAVE, "F1 wrote no save")
    # The word itself: light text in the middle of the panel.
    text = sum(1 for y in range(425, 450) for x in range(270, 370) if min(pixel(shown, x, y)) > 150)
    check(text > 100, "the notice's panel shows no text (%d light pixels)" % text)
    expect_effect(effects, "saved", s.sound(mark, 1.5), "the save")
    # The world shows again where the notice stood (only figures may differ).
    gone = diff_fraction(s.shot("after-notice"), world, box=(0, 404, SCREEN_W, 60), excludes=(HERO_BOX, HUD_BOX),
                         ref_at=(0, 404))
    check(gone < 0.1, "%.0f %% of the notice's place differs from the world" % (100 * gone))
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


def scenario_hud_level(s):
    """The HUD shows, on its own panel: the level and experience as text, the
    experience toward the next level as a filled bar, and a socket for each
    jewel with the taken ones in theirs."""
    run_dir = s.data_copy()
    camera = (1200, 1000)
    write_save(run_dir, camera=camera, hero=(camera[0] + 272, camera[1] + 192), level=3, experience=14,
               next_level=25, jewels=(1, 0, 1))
    s.start_x()
    s.start_game()
    resume(s)
    hud = s.wait_screen("hud", lambda shot: near(pixel(shot, 486, 11), HUD_PANEL), 5)
    filled = sum(1 for x in range(XP_BAR[0], XP_BAR[0] + XP_BAR[2]) if near(pixel(hud, x, XP_BAR[1]), XP_FILL))
    check(filled == 14 * XP_BAR[2] // 25, "the experience bar fills %d of %d pixels, expected %d"
          % (filled, XP_BAR[2], 14 * XP_BAR[2] // 25))
    for row, what in ((70, "level"), (80, "experience")):
        ink = sum(1 for y in range(row, row + 8) for x in range(490, 620) if near(pixel(hud, x, y), HUD_INK))
        check(ink > 20, "no %s text on the HUD (%d pixels of ink)" % (what, ink))
    # Two jewels taken: the jewel picture (scaled to 20 x 20) in the first two
    # sockets, the third empty.
    jewel = s.picture("jewel.bmp")
    inside = pixel(jewel, jewel.w // 2, jewel.h // 2)
    check(inside != MASK, "the jewel picture is transparent in its middle")
    for i, (x, y) in enumerate(SOCKET_CENTRES):
        colour = pixel(hud, x, y)
        expected = SOCKET_FILL if i == 2 else inside
        check(near(colour, expected), "jewel socket %d shows %s, expected %s (%s)"
              % (i, colour, expected, "empty" if i == 2 else "a jewel"))
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


SCENARIOS = {
    "heal_and_swing": scenario_heal_and_swing,
    "hurt_flash": scenario_hurt_flash,
    "saved_notice": scenario_saved_notice,
    "hud_level": scenario_hud_level,
}
