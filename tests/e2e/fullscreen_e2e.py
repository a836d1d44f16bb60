#!/usr/bin/env python3
"""The real game on displays larger than its 640 x 480 picture, under Xvfb:
the title, a message box and play fill the screen at the largest whole
factor that fits, centred on black, each game pixel a uniform square block,
and the keys, a click on the box and ESC act as at 640 x 480.

usage: fullscreen_e2e.py SCREEN GAME DATA_DIR OUT_DIR
SCREEN is one of the names in SCREENS (e.g. 1920x1080, 1920x1080x16).

The screen is read straight from Xvfb's frame buffer; the game's picture is
taken back from it (one screen pixel of each block) so that every check of
the 640 x 480 scenarios applies to it unchanged.
"""

import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from jewelward.checks import Failure, check  # noqa: E402
from jewelward.pictures import (BOX_AREA, BOX_BAND, HERO_BOX, HUD_BOX, OK_BUTTON_CENTRE, SCREEN_H,  # noqa: E402
                                SCREEN_W, Image, diff_fraction, expect_screen)
from jewelward.session import APPEAR, Session, run_scenario  # noqa: E402
from jewelward.world import enter_game, expect_world_view  # noqa: E402
from xvfb import read_framebuffer, start_xvfb  # noqa: E402

# name: (width, height, depth, the whole factor the picture must be shown at)
SCREENS = {
    "1366x768": (1366, 768, 24, 1),
    "1920x1080": (1920, 1080, 24, 2),
    "1920x1080x16": (1920, 1080, 16, 2),
    "2560x1440": (2560, 1440, 24, 3),
    "3840x2160": (3840, 2160, 24, 4),
}


def quantized(image, depth):
    """The picture as a screen of this depth shows it: at 16 bits each channel
    keeps its top 5 (green 6) bits, widened back as the frame buffer reader
    widens them."""
    if depth != 16:
        return image
    five = bytes((v & 0xf8) | (v >> 5) for v in range(256))
    six = bytes((v & 0xfc) | (v >> 6) for v in range(256))
    data = bytearray(image.data)
    data[0::3] = bytes(image.data[0::3]).translate(five)
    data[1::3] = bytes(image.data[1::3]).translate(six)
    data[2::3] = bytes(image.data[2::3]).translate(five)
    return Image(image.w, image.h, bytes(data), image.name)


def game_picture(width, data, factor, origin):
    """The 640 x 480 picture taken back from a screen: the top-left pixel of
    every block."""
    ox, oy = origin
    rows = []
    for y in range(SCREEN_H):
        start = ((oy + y * factor) * width + ox) * 3
        row = data[start:start + SCREEN_W * factor * 3]
        out = bytearray(SCREEN_W * 3)
        step = 3 * factor
        out[0::3], out[1::3], out[2::3] = row[0::step], row[1::step], row[2::step]
        rows.append(bytes(out))
    return b"".join(rows)


def scaling_faults(width, height, data, factor, origin, picture, pointer=None):
    """What is wrong with the screen as `picture` shown at `factor` from
    `origin` on black: the first row that is not its game row widened, and
    any lit pixel outside the picture. Empty when all is right. `pointer`
    (x, y, w, h) is left out: the mouse pointer the message box shows is
    drawn at the screen's own size."""
    ox, oy = origin
    faults = []
    if pointer:
        px, py, pw, ph = pointer
        data = bytearray(data)
        expected = bytearray(width * height * 3)  # black outside the picture
        for y in range(SCREEN_H * factor):
            game_row = picture[y // factor * SCREEN_W * 3:(y // factor + 1) * SCREEN_W * 3]
            at = ((oy + y) * width + ox) * 3
            for j in range(factor):
                for c in range(3):
                    expected[at + j * 3 + c:at + SCREEN_W * factor * 3:3 * factor] = game_row[c::3]
        for y in range(max(0, py), min(height, py + ph)):
            a, b = (y * width + max(0, px)) * 3, (y * width + min(width, px + pw)) * 3
            data[a:b] = expected[a:b]
    row_bytes = width * 3
    black_rows = bytes(row_bytes)
    for y in list(range(oy)) + list(range(oy + SCREEN_H * factor, height)):
        if data[y * row_bytes:(y + 1) * row_bytes] != black_rows:
            faults.append("screen row %d, above or below the picture, is not black" % y)
            break
    left, right = bytes(ox * 3), bytes((width - ox - SCREEN_W * factor) * 3)
    step = 3 * factor
    for y in range(SCREEN_H):
        game_row = picture[y * SCREEN_W * 3:(y + 1) * SCREEN_W * 3]
        widened = bytearray(SCREEN_W * step)
        for j in range(factor):
            for c in range(3):
                widened[j * 3 + c::step] = game_row[c::3]
        for r in range(factor):
            at = (oy + y * factor + r) * row_bytes
            if data[at:at + ox * 3] != left or \
                    data[at + (ox + SCREEN_W * factor) * 3:at + row_bytes] != right:
                faults.append("screen row %d is not black beside the picture" % (oy + y * factor + r))
                return faults
            if data[at + ox * 3:at + (ox + SCREEN_W * factor) * 3] != widened:
                faults.append("game row %d is not a row of uniform %d x %d blocks (screen row %d differs)"
                              % (y, factor, factor, oy + y * factor + r))
                return faults
    return faults


class ScaledSession(Session):
    """A scenario's session on a large Xvfb screen: every shot is the game's
    picture taken back from the screen, and expect_scaled checks the whole
    screen around and inside it."""

    def __init__(self, name, game, data_dir, out_root, screen):
        super().__init__(name, game, data_dir, out_root)
        self.width, self.height, self.depth, self.factor = screen
        self.origin = ((self.width - SCREEN_W * self.factor) // 2, (self.height - SCREEN_H * self.factor) // 2)
        self.last_screen = None

    def start_x(self):
        self.fbdir = os.path.join(self.tmp, "screen")
        os.makedirs(self.fbdir)
        try:
            self.xvfb, self.display = start_xvfb(50, self.tmp, self.width, self.height, self.fbdir, self.depth)
        except RuntimeError as error:
            raise Failure(str(error))

    def picture(self, name):
        key = "quantized " + name
        if key not in self._pictures:
            self._pictures[key] = quantized(super().picture(name), self.depth)
        return self._pictures[key]

    def shot(self, label):
        try:
            width, height, data = read_framebuffer(self.fbdir)
        except (OSError, RuntimeError) as error:
            raise Failure("cannot read the screen: %s" % error)
        check((width, height) == (self.width, self.height), "the screen is %d x %d" % (width, height))
        self.last_screen = data
        image = Image(SCREEN_W, SCREEN_H, game_picture(width, data, self.factor, self.origin))
        path = os.path.join(self.tmp, "shot-%02d-%s.ppm" % (len(self.shots), label))
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (image.w, image.h) + image.data)
        self.shots.append(("%02d-%s" % (len(self.shots), label), path))
        return image

    def expect_scaled(self, image, label, pointer=None):
        """The screen of the last shot is `image` at the expected factor,
        centred on black, but for the `pointer` rectangle; on a failure the
        whole screen is kept."""
        faults = scaling_faults(self.width, self.height, self.last_screen, self.factor, self.origin, image.data,
                                pointer)
        if faults:
            path = os.path.join(self.tmp, "shot-%02d-%s-screen.ppm" % (len(self.shots), label))
            with open(path, "wb") as f:
                f.write(b"P6\n%d %d\n255\n" % (self.width, self.height) + self.last_screen)
            self.shots.append(("%02d-%s-screen" % (len(self.shots), label), path))
        check(not faults, "%s on %d x %d at %d bits, shown at %d x from %s: %s"
              % (label, self.width, self.height, self.depth, self.factor, self.origin, "; ".join(faults)))

    def expect_scaled_moving(self, image, label, tries=10):
        """expect_scaled for a screen that changes every frame (play): a shot
        read while the game was writing its next frame holds two frames, torn
        between two screen rows of one game row; such a shot is taken again,
        up to `tries` times in all. A fault in the scaling itself shows in
        every shot."""
        for _ in range(tries - 1):
            if not scaling_faults(self.width, self.height, self.last_screen, self.factor, self.origin, image.data):
                break
            time.sleep(0.05)
            image = self.shot(label + "-again")
        self.expect_scaled(image, label)

    def focus(self):
        self.window = int(self.find_windows("--name", "Jewelward")[0])
        # The pointer over the picture's middle, as a player's would be.
        self.xdo("mousemove", str(self.width // 2), str(self.height // 2))
        self.xdo("windowfocus", str(self.window), tolerate=True)

    def click_game_point(self, x, y):
        """A real click at a point of the game's picture, wherever it is shown."""
        sx = self.origin[0] + x * self.factor + self.factor // 2
        sy = self.origin[1] + y * self.factor + self.factor // 2
        self.xdo("mousemove", str(sx), str(sy))
        time.sleep(0.1)
        self.xdo("mousedown", "1")
        time.sleep(0.1)
        self.xdo("mouseup", "1")


def scenario_large_screen(s):
    """The title, the "No saved Found" box (answered with ENTER, then with a
    click on its OK, both mapped through the scale), the story pages, play and
    a walk, each shown at the screen's factor; ESC ends play with 0."""
    s.data_copy()
    s.start_x()
    s.start_game()
    title = s.picture("Main Menu.bmp")
    shot = s.shot("title")
    expect_screen(shot, title, "the title", 0.01)
    s.expect_scaled(shot, "the title")

    for answer in ("Return", "click"):
        s.press("F2")
        box = s.wait_screen("box", lambda shot: diff_fraction(shot, title, box=BOX_AREA) > 0.3
                            and diff_fraction(shot, title, excludes=(BOX_BAND,)) < 0.01, APPEAR)
        # The box shows the pointer where focus() put it, at the screen's middle.
        s.expect_scaled(box, "the message box", pointer=(s.width // 2 - 4, s.height // 2 - 4, 40, 40))
        check(s.game_proc.poll() is None, "the game ended with the message on screen")
        if answer == "click":
            s.click_game_point(*OK_BUTTON_CENTRE)
        else:
            s.press(answer)
        s.wait_screen("title-after-" + answer, lambda shot: diff_fraction(shot, title) < 0.01, APPEAR)
    time.sleep(0.5)  # the answer must not turn a page or quit
    check(s.game_proc.poll() is None, "answering the message ended the game")
    expect_screen(s.shot("still-title"), title, "the title after the box", 0.01)

    play = enter_game(s)
    expect_world_view(play, s.picture("worldMap.bmp"), (0, 0), "a new game")
    s.expect_scaled_moving(play, "play")
    # A walk east moves the view as at 640 x 480: the camera leaves (0, 0).
    world = s.picture("worldMap.bmp")
    s.hold_until("Right", "walked", lambda shot: diff_fraction(shot, world, excludes=(HERO_BOX, HUD_BOX)) > 0.5,
                 APPEAR, longer=0)
    walked = s.shot("after-walk")
    s.expect_scaled_moving(walked, "play after a walk")
    check(s.quit_with("Escape", 10) == 0, "ESC in play did not end with 0")


def main(argv):
    if len(argv) != 5 or argv[1] not in SCREENS:
        print(__doc__)
        print("screens: " + ", ".join(sorted(SCREENS)))
        return 2
    name, game, data_dir, out_root = argv[1:]
    # ctest's timeout sends SIGTERM: end through the clean-up.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    session = ScaledSession("fullscreen_" + name, os.path.abspath(game), os.path.abspath(data_dir),
                            os.path.abspath(out_root), SCREENS[name])
    return run_scenario(scenario_large_screen, "fullscreen_" + name, session)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
