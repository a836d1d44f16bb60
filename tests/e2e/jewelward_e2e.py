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
import time

from jewelward.checks import Failure, check  # noqa: F401
from jewelward.pictures import (BOX_AREA, BOX_BAND, FUZZ, HERO_BOX, HUD_BOX, HUD_PANEL, MASK, NOTICE_BOX,  # noqa: F401
                                OK_BUTTON_CENTRE, SCREEN_H, SCREEN_W, Image, WorldOverlay, bar_count,
                                best_cell, diff_fraction, expect_screen, figure_box, load_picture, near,
                                overlay_masked, pixel, share_uncovered, sprite_match)
from jewelward.session import (APPEAR, SILENCE, SOUND_BYTES_PER_SECOND, SOUND_RATE, TITLE_WAIT, Session,  # noqa: F401
                               run_scenario, send_close_request)
from jewelward.sound import (ALSO_HEARD, BAND_COUNT, BAND_LOW, DECIMATE, EFFECT_ABSENT, EFFECT_FOUND,  # noqa: F401
                             EFFECT_HEAD, FIGHT_SOUNDS, FRAME_SECONDS, LEVEL_SPAN, LOCATE_PEAKS,
                             MIXER_STEP_32K, MUSIC_SEARCH, MUSIC_SETTLED, MUSIC_SPAN, REPEAT_GAP,
                             START_SLACK, TRACKS, TRACK_ABSENT, TRACK_FOUND, TRACK_PIECE, TRACK_PLACE,
                             TRACK_SLACK, TRACK_SPAN, WHOOSH_FREQUENCIES, Effects, Music, Tracks,
                             amplitude_profile, as_mixed, band_frames, correlation_at, correlations,
                             decimated, dot, expect_effect, expect_effect_over, expect_no_effect,
                             expect_no_fight_sound, expect_track, expect_track_playing,
                             expect_track_start, expect_unclipped, fft, frame_size, inverse_fft,
                             judge_tracks, least_squares, levelled, locate, piece_fits, placed, read_wav,
                             rms, similarity, track_fit, track_scores, without_music)
from jewelward.world import (BOSS_START, DOWN_TO_WALL, ENEMY_SHEETS, ENEMY_SIZES, ENEMY_STEP, JEWEL_HERO,  # noqa: F401
                             NEW_GAME_SAVE, OVERLAY_CASES, RIGHT_TO_WALL, enemy_places, enter_game,
                             expect_camera, expect_hero, expect_world_view, find_camera_x, read_save,
                             resume, view_condition, wait_save, write_save)
from xvfb import children_of, display_free


def scenario_title_story(s):
    """Title picture and title music; four ENTER presses show the three story
    pages and then the world at camera (0, 0) with the home track."""
    music = Music(s.data_dir)
    s.data_copy()
    s.start_x()
    s.start_game()
    expect_screen(s.shot("title"), s.picture("Main Menu.bmp"), "title", 0.01)
    # The title track is the first sound the game makes.
    first = s.first_sound(0)
    expect_track_start(s, music, "title", first, first, "title music")
    play = enter_game(s)
    expect_world_view(play, s.picture("worldMap.bmp"), (0, 0), "new game")
    expect_hero(s, play, "Avatar.bmp", 8, "new game")
    expect_track_start(s, music, "home", s.music_mark, s.music_seen, "music in play")
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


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


def scenario_no_display(s):
    """No X server at all: exit -1 (255) with a message, no crash, no hang."""
    s.data_copy()
    number = next(n for n in range(90, 200) if display_free(n))
    s.start_game(display=":%d" % number, wait_title=False)
    code = s.wait_exit(15)
    out, err = s.output()
    text = "\n".join(line for line in (out + err).splitlines()
                     if line.strip() and not line.startswith("ALSA lib"))
    check(code == 255, "without a display the game ended with %s, expected 255 (output: %r)" % (code, text))
    check(text, "without a display the game gave no message on stdout or stderr")


# What is done to the data copy, and the file the message must name.
DATA_FAULT_CASES = {
    "missing_file": ("remove", "Avatar.bmp"),
    "truncated_bmp": ("truncate", "worldMap.bmp"),
}


def scenario_data_fault(s, action, file_name):
    run_dir = s.data_copy()
    path = os.path.join(run_dir, file_name)
    if action == "remove":
        os.remove(path)
    else:
        os.truncate(path, os.path.getsize(path) // 2)
    s.start_x()
    s.start_game(wait_title=False)
    pid, argv = s.message_box(10)
    box_text = " ".join(argv[1:])
    # Before the screen mode nothing grabs the keyboard: the library's box
    # takes a real Return once it has the focus.
    boxes = s.find_windows("--class", "Xmessage")
    # The box grows with its text only so far (458 pixels on a 640 x 480
    # screen) and cuts what is longer: the whole text, the remedy too, shows
    # only when every line fits the box, at 5 pixels a character at the least
    # (its font's are 6) beside the box's 20 pixels of frame and margin.
    geometry = dict(line.split("=", 1) for line in s.xdo("getwindowgeometry", "--shell", boxes[-1]).split()
                    if "=" in line)
    longest = max(len(line) for line in argv[-1].split("\n"))
    check(longest * 5 + 20 <= int(geometry["WIDTH"]) <= SCREEN_W,
          "a line of %d characters does not fit the message box, %s pixels wide on a %d-pixel screen: its end "
          "is cut off (%r)" % (longest, geometry["WIDTH"], SCREEN_W, argv[-1]))
    s.xdo("windowfocus", "--sync", boxes[-1], tolerate=True)
    s.press("Return")
    code = s.wait_exit(10)
    out, err = s.output()
    check(code == 255, "with %s %sd the game ended with %s, expected 255" % (file_name, action, code))
    check(file_name in box_text, "the message box does not name %s: %r" % (file_name, box_text))
    check(file_name in err, "stderr does not name %s: %r" % (file_name, err[-500:]))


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


def expect_no_xmessage(s):
    boxes = [argv for _, argv in children_of(s.game_proc.pid) if argv and os.path.basename(argv[0]) == "xmessage"]
    check(not boxes, "the game opened a box of another program, which full screen leaves unanswerable: %r" % boxes)


def answer_message(s, text, answer):
    """F2 on the title raises `text` in the game's own box; `answer` (a key
    name, or "click") closes it, and the title is back, unchanged."""
    title = s.picture("Main Menu.bmp")
    s.press("F2")
    s.wait_screen("box", lambda shot: diff_fraction(shot, title, box=BOX_AREA) > 0.3
                  and diff_fraction(shot, title, excludes=(BOX_BAND,)) < 0.01, APPEAR)
    expect_no_xmessage(s)
    mark = s.sound_mark()
    check(rms(s.sound(mark, 0.5)) > 30.0, "the music stopped while the message is shown")
    check(s.game_proc.poll() is None, "the game ended with the message on screen")
    out, err = s.output()
    check(text in err, "standard error does not hold %r: %r" % (text, err[-300:]))
    if answer == "click":
        s.xdo("mousemove", str(OK_BUTTON_CENTRE[0]), str(OK_BUTTON_CENTRE[1]))
        time.sleep(0.1)
        s.xdo("mousedown", "1")
        time.sleep(0.1)
        s.xdo("mouseup", "1")
    else:
        s.press(answer)
    s.wait_screen("title-after-" + answer, lambda shot: diff_fraction(shot, title) < 0.01, APPEAR)
    time.sleep(0.5)  # the answering key must not turn a page or quit
    check(s.game_proc.poll() is None, "answering the message with %s ended the game" % answer)
    expect_screen(s.shot("still-title"), title, "the title after answering with " + answer, 0.01)


def scenario_resume_without_save(s):
    """F2 with no save file: "No saved Found" in the game's own box, answered
    by a real ENTER and then by a click on OK; neither turns the title's page.
    ESC then ends the title with 1."""
    s.data_copy()
    s.start_x()
    s.start_game()
    answer_message(s, "No saved Found", "Return")
    answer_message(s, "No saved Found", "click")
    check(s.quit_with("Escape", 10) == 1, "ESC on the title after the box did not end with 1")


def scenario_resume_damaged(s):
    """A damaged save, then a pipe at the save's name (called no file): each is
    refused in the game's own box, answered by ESC and by space, without
    quitting or hanging."""
    run_dir = s.data_copy()
    save = os.path.join(run_dir, "heroData.txt")
    with open(save, "w") as f:
        f.write("1 2 3 not a save\n")
    s.start_x()
    s.start_game()
    damaged = 'The saved game in "heroData.txt" is damaged and cannot be resumed.'
    answer_message(s, damaged, "Escape")
    os.remove(save)
    os.mkfifo(save)
    answer_message(s, '"heroData.txt" is not a file', "space")
    check(s.quit_with("Escape", 10) == 1, "ESC on the title after the boxes did not end with 1")


def scenario_late_load_failure(s):
    """The game-over picture vanishes after the start-up check: reaching game
    over stops the game with a message in its own box naming the file, which a
    real Return answers; the game then ends with -1 (255)."""
    run_dir = s.data_copy()
    camera = (1000, 800)
    write_save(run_dir, camera=camera, hero=(camera[0] + 272, camera[1] + 192), life=0)
    s.start_x()
    s.start_game()
    os.remove(os.path.join(run_dir, "gameover.bmp"))
    s.press("F2")
    s.wait_screen("box", lambda shot: diff_fraction(shot, s.picture("Main Menu.bmp")) > 0.3
                  and diff_fraction(shot, s.picture("worldMap.bmp"), box=BOX_AREA, ref_at=(camera[0] + 120,
                                                                                           camera[1] + 180)) > 0.3, APPEAR)
    expect_no_xmessage(s)
    time.sleep(0.3)
    check(s.game_proc.poll() is None, "the game ended before its message was answered")
    s.press("Return")
    code = s.wait_exit(10)
    out, err = s.output()
    check(code == 255, "a picture that cannot be loaded in play ended the game with %s, expected 255" % code)
    check("gameover.bmp" in err, "standard error does not name gameover.bmp: %r" % err[-300:])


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


def box_then_title(s, answer):
    """F2 with no save: the game's own box; `answer` is a key name or
    "click" (a zero-length click on OK); the title comes back."""
    title = s.picture("Main Menu.bmp")
    s.press("F2")
    s.wait_screen("box", lambda shot: diff_fraction(shot, title, box=BOX_AREA) > 0.3
                  and diff_fraction(shot, title, excludes=(BOX_BAND,)) < 0.01, APPEAR)
    if answer == "click":
        s.xdo("mousemove", str(OK_BUTTON_CENTRE[0]), str(OK_BUTTON_CENTRE[1]))
        time.sleep(0.1)
        s.xdo("click", "1")
    else:
        s.press(answer)
    s.wait_screen("title-again", lambda shot: diff_fraction(shot, title) < 0.01, APPEAR)


def scenario_quick_click(s):
    """A click on OK with no time between press and release (`xdotool click
    1`) closes the box, ten times out of ten."""
    s.data_copy()
    s.start_x()
    s.start_game()
    for _ in range(10):
        box_then_title(s, "click")
    check(s.quit_with("Escape", 10) == 1, "ESC on the title did not end with 1")


def scenario_stderr_closed(s):
    """Started with standard error closed (`2>&-`): the title comes, F2's box
    is answered by a real ENTER, ESC ends with 1. The start also removed a
    temporary save of a killed game older than a minute, and only that."""
    run_dir = s.data_copy()
    stale, young = "heroData.txt.saving-k1LLed", "heroData.txt.saving-n0wNow"
    # Not the game's: a player's copies, and a temporary name of 1.1.0 that
    # cannot be told from them.
    others = ["heroData.txt.1.old", "heroData.txt.backup", "heroData.txt.copy01", "heroData.txt.k1LLed"]
    for name in [stale, young] + others:
        with open(os.path.join(run_dir, name), "w") as f:
            f.write("0\n")
    two_minutes_ago = time.time() - 120
    for name in [stale] + others:
        os.utime(os.path.join(run_dir, name), (two_minutes_ago, two_minutes_ago))
    s.start_x()
    s.start_game(stderr="closed")
    box_then_title(s, "Return")
    check(s.quit_with("Escape", 10) == 1, "ESC on the title did not end with 1")
    left = sorted(n for n in os.listdir(run_dir) if n.startswith("heroData.txt"))
    check(left == sorted([young] + others), "after the start the temporary saves are %r, expected %r"
          % (left, sorted([young] + others)))


def scenario_stderr_broken_pipe(s):
    """Standard error on a pipe whose reader has gone: F2 with no save and a
    failed F1 (a folder at "heroData.txt") leave the game running; ESC then
    ends it with 0."""
    run_dir = s.data_copy()
    s.start_x()
    s.start_game(stderr="broken pipe")
    box_then_title(s, "Return")
    os.mkdir(os.path.join(run_dir, "heroData.txt"))
    enter_game(s)
    world = s.picture("worldMap.bmp")
    s.press("F1")
    s.wait_screen("notice", lambda shot: diff_fraction(shot, world, box=NOTICE_BOX) > 0.5, APPEAR)
    time.sleep(0.5)
    check(s.game_proc.poll() is None, "the game ended (code %s) after a failed save" % s.game_proc.returncode)
    check(s.quit_with("Escape", 10) == 0, "ESC in play after a failed save did not end with 0")


def scenario_east_music(s):
    """Resumed just west of x = 2000 in the home zone, walking right crosses
    into the east zone: the home track gives way to the east track. The
    enemies stand where the clock's second puts them: when one is in the
    hero's way, its hurts (every 0.1 s while he walks into it) cover the
    track, so the run is made again, at most twice, with other places."""
    music, effects = Music(s.data_dir), Effects(s.data_dir)
    run_dir = s.data_copy()
    # Row 37 of the hero's grid is free from x 1984 to x 3136.
    camera = (1984 - 272, 1152 - 192)
    write_save(run_dir, camera=camera, hero=(1984, 1152))
    s.start_x()
    world = s.picture("worldMap.bmp")
    for attempt in range(3):
        s.start_game()
        back = resume(s)
        expect_world_view(back, world, camera, "resumed")
        expect_track_start(s, music, "home", s.music_mark, s.music_seen, "resumed")
        east_from = s.sound_mark()
        s.hold("Right", 0.6)  # the zone changes at the 5th step, from x = 2000
        after = s.shot("after-crossing")
        crossing_seen = s.sound_mark()
        walked_to = find_camera_x(after, world, camera[1], range(camera[0], camera[0] + 4 * 200, 4))
        print("walked %d pixels right" % (walked_to - camera[0]))
        check(walked_to - camera[0] >= 20, "the hero walked only %d pixels right" % (walked_to - camera[0]))
        expect_world_view(after, world, (walked_to, camera[1]), "after the crossing", wrong=[(world, camera)])
        heard = s.sound(east_from, (crossing_seen - east_from) / SOUND_BYTES_PER_SECOND + START_SLACK + TRACK_SPAN)
        hurt, at = effects.find("hurt", heard)
        if hurt < EFFECT_FOUND or attempt == 2:
            break
        print("an enemy hurt the hero %.2f s into the walk (correlation %.2f): again" % (at, hurt))
        check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")
    expect_track_start(s, music, "east", east_from, crossing_seen, "after the crossing")
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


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


def scenario_swing_sounds(s):
    """Walking with nothing happening plays only the home track; a swing is
    heard within 100 ms of its ENTER; through 30 swings in a row the mix never
    reaches full scale, and the home track still plays after them."""
    music, effects = Music(s.data_dir), Effects(s.data_dir)
    run_dir = s.data_copy()
    write_save(run_dir, camera=(0, 0), hero=(272, 192))
    s.start_x()
    s.start_game()
    resume(s)
    time.sleep(MUSIC_SETTLED / SOUND_BYTES_PER_SECOND)
    walk_from = s.sound_mark()
    s.hold("Left", 0.6)
    s.hold("Right", 0.6)
    walking = s.sound(walk_from, 1.2)
    started = expect_track_start(s, music, "home", s.music_mark, s.music_seen, "resumed")
    expect_track_playing(s, music, "home", started, walk_from, 1.2, "walking")
    expect_no_effect(effects, walking, "walking")
    pressed = s.sound_mark()
    s.press("Return")
    sent = s.seconds_since(pressed)
    # a swing at nothing must not sound like a strike
    expect_effect_over(s, effects, "swing", music, "home", started, pressed, sent + 0.5, "one swing",
                       within=0.1, sent=sent, not_with=("hit",))
    time.sleep(1.0)  # the swing's animation ends
    storm_from = s.sound_mark()
    s.hold("Return", 30 * 0.92 + 0.1)  # held: a new swing every 92 ticks
    storm_to = s.sound_mark()
    expect_unclipped(s, storm_from, storm_to, "30 swings")
    # The last swing's sound has ended 0.4 s on; the music goes on alone.
    expect_track_playing(s, music, "home", started, storm_to + int(0.4 * SOUND_RATE) * 4, TRACK_SPAN,
                         "after 30 swings")
    # swings come every 0.92 s
    expect_effect_over(s, effects, "swing", music, "home", started, storm_to - int(1.5 * SOUND_RATE) * 4, 1.5,
                       "the 30th swing")
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


def scenario_title_sounds(s):
    """Three quick ENTERs turn the story pages, each with its page sound, and
    the title track is still recognised through them."""
    music, effects = Music(s.data_dir), Effects(s.data_dir)
    s.data_copy()
    s.start_x()
    s.start_game()
    started = s.first_sound(0)  # the title track
    s.sound(started, 0.5)  # half a second of it before the first ENTER
    storm_from = s.sound_mark()
    for page in ("bitmap1.bmp", "bitmap2.bmp", "bitmap3.bmp"):
        pressed = s.sound_mark()
        s.press("Return", 0.08)
        sent = s.seconds_since(pressed)
        expect_effect_over(s, effects, "page", music, "title", started, pressed, sent + 0.35, "turning to " + page,
                           within=0.1, sent=sent)
        s.wait_screen(page, lambda shot, p=page: diff_fraction(shot, s.picture(p)) < 0.01, APPEAR)
    storm_seconds = max(TRACK_SPAN, (s.sound_mark() - storm_from) / SOUND_BYTES_PER_SECOND)
    expect_track_playing(s, music, "title", started, storm_from, storm_seconds, "through the page turns")
    check(s.quit_with("Escape", 10) == 1, "ESC on the story pages did not end with 1")


def scenario_jewel_sound(s):
    """Stepping right onto the first jewel takes it, and its sound is heard."""
    music, effects = Music(s.data_dir), Effects(s.data_dir)
    run_dir = s.data_copy()
    write_save(run_dir, camera=(JEWEL_HERO[0] - 272, JEWEL_HERO[1] - 192), hero=JEWEL_HERO)
    s.start_x()
    s.start_game()
    resume(s)
    started = expect_track_start(s, music, "home", s.music_mark, s.music_seen, "resumed")
    step_from = s.sound_mark()  # the track has played TRACK_SPAN seconds and more by now
    s.hold("Right", 0.3)
    expect_effect_over(s, effects, "jewel", music, "home", started, step_from, s.seconds_since(step_from) + 1.0,
                       "the jewel taken", also=("hurt",))  # a lizard may touch the hero there
    s.press("F1")  # the save tells that the jewel was taken
    saved = wait_save(run_dir, lambda text: text.split()[12:15] != ["0", "0", "0"])
    check(saved is not None, "F1 wrote no save")
    # The first jewel, the one walked onto, and no other.
    check(saved.split()[12:15] == ["1", "0", "0"], "the save's jewels %s: not the first jewel alone taken"
          % saved.split()[12:15])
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


def scenario_kill_sound(s):
    """A swing that strikes a lizard or an ogre is heard. The game places its
    enemies from the clock's second once the world has loaded after F2; the
    replay tool gives the places for a second just ahead, the save puts the
    hero 60 pixels left of one of them, and F2 is pressed so that the load
    should end inside that second. A loaded machine can finish it in another
    second, with other places: when nothing is drawn where the enemy must
    stand, the run is made again (at most twice), F2 then timed by the load
    just seen. Every enemy walks down from the start: the hero
    stands so that its centre enters the swing's reach 4 pixels below the top
    and stays in it for 92 pixels, 1.6 s of play in which ENTER must come. The
    enemy is chosen far from the dark lord's start: with him in view a swing
    sounds his cry instead of the strike."""
    effects = Effects(s.data_dir)
    replay = os.path.join(os.path.dirname(s.game), "tools", "replay")
    check(os.access(replay, os.X_OK), "no replay tool beside the game at %s" % replay)
    run_dir = s.data_copy()
    s.start_x()
    world = s.picture("worldMap.bmp")
    load = 0.4  # seconds from F2 to the enemies' placement, first guessed, then seen
    for attempt in range(3):
        s.start_game()
        ahead = 2  # seconds: a loaded machine may need more to run the replay tool
        for _ in range(4):
            began = time.time()
            seed = int(began) + ahead
            places = enemy_places(replay, s.data_dir, seed, s.tmp)
            # Far from the dark lord: a swing with him in view sounds his cry, not the strike.
            kind, x, y = next(p for p in places if 400 <= p[1] <= 2800 and 300 <= p[2] <= 2800
                              and (abs(p[1] - BOSS_START[0]) > 1000 or abs(p[2] - BOSS_START[1]) > 800))
            hero = (x - 60, y + ENEMY_SIZES[kind][1] // 2 - 4)
            write_save(run_dir, camera=(hero[0] - 272, hero[1] - 192), hero=hero)
            if time.time() < seed + 0.1:
                break
            ahead = 2 + int(2 * (time.time() - began))
        print("seed %d: the hero resumes 60 pixels left of the %s at (%d, %d)" % (seed, kind, x, y))
        time.sleep(max(0.0, seed + 0.5 - load - time.time()))
        back = resume(s)
        resumed_at, seen_at = s.key_sent_at, time.time()
        mark = s.sound_mark()
        s.press("Return")
        # Play starts after the world has loaded, some time after F2: this is
        # the most the enemy can have walked, told for a failure's reader.
        print("ENTER reached the X server %.2f s after F2 (the %s walks out of reach %.2f s into play)"
              % (s.key_sent_at - resumed_at, kind, 92 / ENEMY_STEP))
        fx, fy, fw, fh = figure_box(s.picture(ENEMY_SHEETS[kind]), *ENEMY_SIZES[kind])
        drawn = diff_fraction(back, world, box=(x + fx - hero[0] + 272, y + fy - hero[1] + 192, fw, fh),
                              excludes=(HERO_BOX,), ref_at=(x + fx, y + fy))
        if drawn >= 0.15 or attempt == 2:
            break
        load = min(0.9, seen_at - resumed_at)
        print("nothing drawn where the %s stands (%.0f %% differ from the world): the game placed its enemies "
              "in another second; again, F2 %.2f s before the second's middle" % (kind, 100 * drawn, load))
        check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")
    capture = s.sound(mark, s.seconds_since(mark) + 0.6)
    expect_effect(effects, "hit", capture, "the %s struck" % kind, within=0.1, sent=s.seconds_since(mark))
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


SCENARIOS = {
    "save_during_swing": scenario_save_during_swing,
    "quick_click": scenario_quick_click,
    "stderr_closed": scenario_stderr_closed,
    "stderr_broken_pipe": scenario_stderr_broken_pipe,
    "title_story": scenario_title_story,
    "no_display": scenario_no_display,
    "walk": scenario_walk,
    "save_resume": scenario_save_resume,
    "resume_without_save": scenario_resume_without_save,
    "resume_damaged": scenario_resume_damaged,
    "save_fails": scenario_save_fails,
    "late_load_failure": scenario_late_load_failure,
    "east_music": scenario_east_music,
    "heal_and_swing": scenario_heal_and_swing,
    "game_over": scenario_game_over,
    "swing_sounds": scenario_swing_sounds,
    "title_sounds": scenario_title_sounds,
    "jewel_sound": scenario_jewel_sound,
    "hurt_flash": scenario_hurt_flash,
    "kill_sound": scenario_kill_sound,
}
for _name, _case in END_CASES.items():
    SCENARIOS[_name] = lambda s, c=_case: scenario_end(s, *c)
for _name, _case in DATA_FAULT_CASES.items():
    SCENARIOS[_name] = lambda s, c=_case: scenario_data_fault(s, *c)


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
    # ctest's timeout sends SIGTERM: end through the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    session = Session(name, os.path.abspath(game), os.path.abspath(data_dir), os.path.abspath(out_root))
    return run_scenario(SCENARIOS[name], name, session)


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


SCENARIOS["three_quarters"] = scenario_three_quarters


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


SCENARIOS["saved_notice"] = scenario_saved_notice
SCENARIOS["hud_level"] = scenario_hud_level
SCENARIOS["victory_theme"] = scenario_victory_theme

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


LEVEL_BLOCK = 0.005  # seconds over which a track's level in the capture is fitted
LEVEL_STEP = 0.15    # the most a track's level may change from one block to the next, of its full level


def laid(music, name, started, start, capture, fit_from, fit_to):
    """The track that started at byte `started` (its beginning; silence
    before it) laid sample on sample on the capture that begins at byte
    start: its place is found within MUSIC_SEARCH by correlation over the
    capture's samples fit_from..fit_to, where it is heard."""
    slack = int(MUSIC_SEARCH * SOUND_RATE)
    offset = (start - started) // 4  # captured frames of the track before the capture's first
    played = [0.0] * (len(capture) + 2 * slack)
    begin = max(0, -offset + slack)  # its first frame in `played`
    if begin < len(played):
        played[begin:] = music.played(name, max(0, offset - slack) * MIXER_STEP_32K, len(played) - begin)
    found = correlations(capture[fit_from:fit_to], played[fit_from:fit_to + 2 * slack])
    lag = max(range(len(found)), key=found.__getitem__)
    return played[lag:lag + len(capture)]


def level_steps(capture, parts, full_from, full_to, label):
    """Each part's level in the capture, fitted block by block (least squares,
    all parts heard in the block together), as a share of its level over the
    blocks full_from..full_to (a list per part); returns the largest change of
    any part's level from one block to the next."""
    n = int(LEVEL_BLOCK * SOUND_RATE)
    blocks = len(capture) // n
    levels = [[0.0] * blocks for _ in parts]
    for k in range(blocks):
        heard = [i for i, p in enumerate(parts) if dot(p[k * n:(k + 1) * n], p[k * n:(k + 1) * n]) > 1e3 * n]
        gains = least_squares([parts[i][k * n:(k + 1) * n] for i in heard], capture[k * n:(k + 1) * n])
        for i, g in zip(heard, gains):
            levels[i][k] = g
    worst = 0.0
    for i, level in enumerate(levels):
        span = full_to[i] // n - full_from[i] // n
        full = sum(level[full_from[i] // n:full_to[i] // n]) / max(1, span)
        share = [v / full for v in level]
        print("%s: part %d's level, blocks of %d ms: %s" % (label, i, 1000 * LEVEL_BLOCK,
                                                          " ".join("%.2f" % v for v in share)))
        worst = max([worst] + [abs(b - a) for a, b in zip(share, share[1:])])
    return worst


def switch_steps(s, music, old, old_started, new, new_started, label):
    """The largest step of either track's level where `new` takes the place of `old`."""
    second = int(SOUND_RATE) * 4
    start = new_started - second * 3 // 20
    capture = s.sound(start, 0.65)
    before, after = int(0.12 * SOUND_RATE), int(0.45 * SOUND_RATE)
    parts = [laid(music, old, old_started, start, capture, 0, before),
             laid(music, new, new_started, start, capture, after, len(capture))]
    return level_steps(capture, parts, [0, after], [before, len(capture)], label)


def scenario_music_steps(s):
    """Where one track gives way to another (F2 on the title: the title track
    stops and the saved zone's starts; walking from the home zone into the
    east zone), each track's level in the capture, fitted every 5 ms against
    its own samples, never changes by more than 15 % of its full level from
    one 5 ms to the next: the old fades out and the new fades in, no cut, no
    click. The same for the music ducked under an effect (four saves' chimes,
    each taken away). An enemy's touch during the walk makes the walk run
    again, up to eight walks in all, with other places."""
    music, effects = Music(s.data_dir), Effects(s.data_dir)
    run_dir = s.data_copy()
    camera = (1984 - 272, 1152 - 192)  # row 37 of the hero's grid is free from x 1984 to x 3136
    write_save(run_dir, camera=camera, hero=(1984, 1152))
    s.start_x()
    walks = 8  # enemies are placed from the clock: on a slow machine one reaches the hero in more walks
    for attempt in range(walks):
        s.start_game()
        title_from = s.first_sound(0)
        s.sound(title_from, 1.0)  # a second of the title
        resume(s)
        started = expect_track_start(s, music, "home", s.music_mark, s.music_seen, "resumed")
        checks = [("F2 on the title", switch_steps(s, music, "title", title_from, "home", started, "title to home"))]
        duck = 0.0
        for press in range(4):
            time.sleep(0.6)  # the last chime has ended and the music risen again
            pressed = s.sound_mark() - int(0.2 * SOUND_RATE) * 4  # the music alone before the press
            s.press("F1")
            capture = s.sound(pressed, 1.0)
            left, sought = without_music(music, "home", started, pressed, capture, effects, "saved",
                                         with_sought=True)
            at = int(expect_effect(effects, "saved", left, "save %d's chime" % (press + 1)) * SOUND_RATE)
            music_only = [c - w for c, w in zip(capture, sought)]
            home = laid(music, "home", started, pressed, music_only, 0, len(music_only))
            first = max(int(0.05 * SOUND_RATE), at - int(0.1 * SOUND_RATE))
            duck = max(duck, level_steps(music_only, [home], [0], [first], "duck %d" % (press + 1)))
        checks.append(("the duck under an effect", duck))
        time.sleep(0.6)  # the chime has ended
        east_from = s.sound_mark()
        s.hold("Right", 0.6)  # the zone changes at the 5th step, from x = 2000
        crossing_seen = s.sound_mark()
        heard = s.sound(east_from, (crossing_seen - east_from) / SOUND_BYTES_PER_SECOND + START_SLACK + TRACK_SPAN)
        hurt, where = effects.find("hurt", heard)
        if hurt < EFFECT_ABSENT or attempt == walks - 1:
            break
        print("an enemy may have hurt the hero %.2f s into the walk (correlation %.2f): again" % (where, hurt))
        check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")
    check(hurt < EFFECT_ABSENT, "an enemy hurt the hero in each of %d walks" % walks)
    east = expect_track_start(s, music, "east", east_from, crossing_seen, "after the crossing")
    checks.append(("the zone change", switch_steps(s, music, "home", started, "east", east, "home to east")))
    for label, step in checks:
        print("%s: the largest step of a track's level %.0f %%" % (label, 100 * step))
    for label, step in checks:
        check(step <= LEVEL_STEP, "%s: a track's level steps by %.0f %% of its full level, more than %.0f %%"
              % (label, 100 * step, 100 * LEVEL_STEP))
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


SCENARIOS["end_screens"] = scenario_end_screens
SCENARIOS["victory_fanfare"] = scenario_victory_fanfare
SCENARIOS["hero_through_overlay"] = scenario_hero_through_overlay
SCENARIOS["music_steps"] = scenario_music_steps


if __name__ == "__main__":
    sys.exit(main(sys.argv))
