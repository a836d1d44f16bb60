"""The ends: ESC and the close button on the title and in play, game over
and victory, and the fight that stays ended after them."""

import time

from .checks import check
from .pictures import HERO_BOX, HUD_BOX, diff_fraction, pixel
from .session import APPEAR, SOUND_RATE
from .sound import (MIXER_STEP_32K, TRACK_SPAN, TRACKS, Effects, Music, expect_effect, expect_no_fight_sound,
                    expect_track_playing, expect_track_start)
from .world import enter_game, expect_hero, expect_world_view, resume, write_save

# How each end is reached, and the exit code it must give.
END_CASES = {
    "esc_on_title": (False, "esc", 1),
    "esc_in_play": (True, "esc", 0),
    "close_on_title": (False, "close", 1),
    "close_in_play": (True, "close", 0),
}


def scenario_end(s, in_play, how, code):
    s.data_copy()
    s.start_x()
    s.start_game()
    if in_play:
        enter_game(s)
    if how == "esc":
        got = s.quit_with("Escape", 10)
    else:
        s.close_request()
        got = s.wait_exit(10)
    check(got == code, "%s %s ended with %s, expected %s" % (how, "in play" if in_play else "on the title",
                                                             got, code))


def scenario_game_over(s):
    """A resumed game with life 0 is lost at once: the view shows the game-over
    picture at the saved camera."""
    run_dir = s.data_copy()
    camera = (1000, 800)
    write_save(run_dir, camera=camera, hero=(camera[0] + 272, camera[1] + 192), life=0)
    s.start_x()
    s.start_game()
    over_picture, world = s.picture("gameover.bmp"), s.picture("worldMap.bmp")
    resume(s)
    over = s.wait_screen("game-over", lambda shot: diff_fraction(
        shot, over_picture, excludes=(HERO_BOX, HUD_BOX), ref_at=camera) < 0.15, APPEAR)
    expect_world_view(over, over_picture, camera, "game over", wrong=[(world, camera)])
    expect_hero(s, over, "Avatar.bmp", 8, "game over")
    check(s.quit_with("Escape", 10) == 0, "ESC after the game over did not end with 0")


VICTORY_TRACKS = dict(TRACKS, victory="BGM_victory.wav")
VICTORY_THEME_DELAY = 3.3  # seconds from the victory to the theme's start


def scenario_victory_theme(s):
    """Resumed with the three jewels and a level so high that one swing beats
    the dark lord: the victory fanfare sounds, then the victory theme, which
    is heard again from its start once its loop has come round."""
    effects, music = Effects(s.data_dir), Music(s.data_dir, VICTORY_TRACKS)
    run_dir = s.data_copy()
    write_save(run_dir, camera=(0, 0), hero=(272, 192), level=1000, jewels=(1, 1, 1))
    loop = music.lengths["victory"] / MIXER_STEP_32K / SOUND_RATE  # seconds of capture per round
    s.start_x()
    s.start_game()
    resume(s)
    time.sleep(0.5)
    mark = s.sound_mark()
    s.press("Return")
    won = s.wait_screen("victory", lambda shot: diff_fraction(
        shot, s.picture("Victory.bmp"), excludes=(HERO_BOX, HUD_BOX)) < 0.15, 10)
    # The picture is read from the disk before the fanfare starts: time the
    # theme from the fanfare, which starts in the tick its countdown does.
    fanfare = mark + int(expect_effect(effects, "victory", s.sound(mark, 3.0), "the fanfare") * SOUND_RATE) * 4
    due = fanfare + int(VICTORY_THEME_DELAY * SOUND_RATE) * 4
    started = expect_track_start(s, music, "victory", due - int(0.5 * SOUND_RATE) * 4, due, "after the fanfare")
    again = started + int((loop + 0.3) * SOUND_RATE) * 4
    s.sound(again, TRACK_SPAN, timeout=loop + 15)  # the capture has come that far
    expect_track_playing(s, music, "victory", started, again, TRACK_SPAN, "the theme come round")
    # The picture came within the wait above (it raises otherwise); it must
    # still stand once the theme has come round.
    still = diff_fraction(s.shot("victory-later"), s.picture("Victory.bmp"), excludes=(HERO_BOX, HUD_BOX))
    check(still < 0.15, "the victory picture did not stay: %.0f %% of the screen differs from it after "
          "the theme's loop (%.0f %% when it came)" % (still * 100, diff_fraction(
              won, s.picture("Victory.bmp"), excludes=(HERO_BOX, HUD_BOX)) * 100))
    check(s.quit_with("Escape", 10) == 0, "ESC after the victory did not end with 0")


LIT = 190  # every channel at least this: a pixel lit toward white (a strike flash)


def lit_pixels(shot, box):
    x0, y0, w, h = box
    return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if min(pixel(shot, x, y)) >= LIT)


def scenario_end_screens(s):
    """Resumed lost, the dark lord in view over the game-over picture: three
    swings (each still hurting him) light nothing and sound nothing; the
    picture and the hero's swing sheet stay as they are."""
    effects = Effects(s.data_dir)
    run_dir = s.data_copy()
    camera = (2300, 2300)  # the dark lord starts at (2580, 2496): on screen near (280, 196)
    write_save(run_dir, camera=camera, hero=(camera[0] + 40, camera[1] + 192), life=0)
    boss_box = (250, 166, 156, 156)
    s.start_x()
    s.start_game()
    over_picture = s.picture("gameover.bmp")
    resume(s)
    over = s.wait_screen("game-over", lambda shot: diff_fraction(
        shot, over_picture, excludes=(boss_box, (40, 192, 96, 96), HUD_BOX), ref_at=camera) < 0.15, APPEAR)
    baseline = lit_pixels(over, boss_box)
    # The game-over sound (2.6 s) has ended before the swings are listened to.
    s.sound(s.sound_mark(), 2.8, timeout=20)
    swing_from = s.sound_mark()
    s.xdo("keydown", "Return")
    shots, most = 0, baseline
    try:
        deadline = time.time() + 3 * 0.92
        while time.time() < deadline:
            shot = s.shot("swinging")
            shots += 1
            most = max(most, lit_pixels(shot, boss_box))
    finally:
        s.xdo("keyup", "Return")
    print("lit pixels over the dark lord: %d at rest, at most %d in %d shots through three swings"
          % (baseline, most, shots))
    check(shots >= 10, "only %d screenshots through three swings" % shots)
    check(most <= baseline + 100, "the dark lord flashed over the game-over picture (%d lit pixels, %d at rest)"
          % (most, baseline))
    expect_no_fight_sound(effects, s.sound(swing_from, 3 * 0.92), "three swings after the game over")
    check(s.quit_with("Escape", 10) == 0, "ESC after the game over did not end with 0")


DIGITAL_SILENCE = 2  # |sample| at most this counts as silence
FANFARE_WITHIN = 0.05  # seconds from the music's cut to the fanfare


def scenario_victory_fanfare(s):
    """Resumed with the three jewels and a level that beats the dark lord in
    one swing: the fanfare takes the home track's place in the same moment
    (no stretch of silence longer than 50 ms between them), and swings after
    the victory, with enemies still about, sound nothing of the fight."""
    effects = Effects(s.data_dir)
    run_dir = s.data_copy()
    write_save(run_dir, camera=(0, 0), hero=(272, 192), level=1000, jewels=(1, 1, 1))
    s.start_x()
    s.start_game()
    resume(s)
    s.sound(s.music_seen, 0.5)  # the home track plays
    mark = s.sound_mark()
    s.press("Return")
    s.wait_screen("victory", lambda shot: diff_fraction(
        shot, s.picture("Victory.bmp"), excludes=(HERO_BOX, HUD_BOX)) < 0.15, 10)
    capture = s.sound(mark, 2.0)
    at = expect_effect(effects, "victory", capture, "the fanfare")
    start = int(round(at * SOUND_RATE))
    # The silence just before the fanfare's first sound: the music's cut.
    first = next((i for i in range(max(0, start - 200), len(capture)) if abs(capture[i]) > DIGITAL_SILENCE), start)
    quiet = 0
    while first - quiet - 1 >= 0 and abs(capture[first - quiet - 1]) <= DIGITAL_SILENCE:
        quiet += 1
    heard_before = any(abs(v) > 100 for v in capture[:max(0, first - quiet)])
    print("silence before the fanfare: %.1f ms (music heard before it: %s)" % (1000 * quiet / SOUND_RATE,
                                                                                heard_before))
    check(heard_before, "no music before the fanfare in the capture")
    check(quiet <= FANFARE_WITHIN * SOUND_RATE, "the fanfare starts %.0f ms after the music's cut, later than %.0f"
          % (1000 * quiet / SOUND_RATE, 1000 * FANFARE_WITHIN))
    # Two swings during the fanfare: nothing of the fight is heard over it.
    time.sleep(0.3)
    swing_from = s.sound_mark()
    s.hold("Return", 0.92 + 0.1)
    expect_no_fight_sound(effects, s.sound(swing_from, 1.2), "swings after the victory")
    check(s.quit_with("Escape", 10) == 0, "ESC after the victory did not end with 0")


SCENARIOS = {
    "game_over": scenario_game_over,
    "victory_theme": scenario_victory_theme,
    "end_screens": scenario_end_screens,
    "victory_fanfare": scenario_victory_fanfare,
}
for _name, _case in END_CASES.items():
    SCENARIOS[_name] = lambda s, c=_case: scenario_end(s, *c)
