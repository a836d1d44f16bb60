"""Start and title: the title and its story pages, starts without a display,
with missing data or a closed standard error, and the game's own message
boxes raised from the title."""

import os
import time

from xvfb import children_of, display_free

from .checks import check
from .pictures import BOX_AREA, BOX_BAND, NOTICE_BOX, OK_BUTTON_CENTRE, SCREEN_W, diff_fraction, expect_screen
from .session import APPEAR
from .sound import Music, expect_track_start, rms
from .world import enter_game, expect_hero, expect_world_view, write_save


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


SCENARIOS = {
    "title_story": scenario_title_story,
    "no_display": scenario_no_display,
    "late_load_failure": scenario_late_load_failure,
    "resume_without_save": scenario_resume_without_save,
    "resume_damaged": scenario_resume_damaged,
    "quick_click": scenario_quick_click,
    "stderr_closed": scenario_stderr_closed,
    "stderr_broken_pipe": scenario_stderr_broken_pipe,
}
for _name, _case in DATA_FAULT_CASES.items():
    SCENARIOS[_name] = lambda s, c=_case: scenario_data_fault(s, *c)
