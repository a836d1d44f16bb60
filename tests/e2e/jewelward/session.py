"""The game session: one scenario's Xvfb, the game it launches, the keys sent
with xdotool, screenshots, the captured sound, and the waits on all of them."""

import ctypes
import ctypes.util
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time

from xvfb import children_of, read_framebuffer, start_xvfb

from .checks import Failure, check
from .pictures import SCREEN_H, SCREEN_W, Image, WorldOverlay, diff_fraction, load_picture

# Seconds a screen that follows a key (or the start) may take on a loaded
# machine: a wait that ends as soon as the screen is there costs nothing when
# the machine is calm. (The title loads every picture and track first.)
APPEAR, TITLE_WAIT = 15, 30
SOUND_RATE = 44100                 # captured: unsigned 16-bit LE stereo
SOUND_BYTES_PER_SECOND = SOUND_RATE * 4
SILENCE = 32768


# ---------------------------------------------------------------- X and processes

def send_close_request(display, window):
    """A WM_DELETE_WINDOW ClientMessage to window, as a window manager sends
    when the close button is clicked."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    check(dpy, "cannot open display %s to send the close request" % display)
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.l[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    sent = x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)
    check(sent, "XSendEvent refused the close request")


class Session:
    """One scenario's Xvfb, temp folder, game runs, screenshots and sound."""
    # The capture's samples: unsigned 16-bit (ALSA's file plugin), silence at SILENCE.
    SAMPLE_FORMAT, SAMPLE_ZERO = "H", SILENCE

    def __init__(self, name, game, data_dir, out_root):
        self.name, self.game, self.data_dir = name, game, data_dir
        self.out = os.path.join(out_root, name)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.tmp = tempfile.mkdtemp(prefix="jewelward-e2e-")
        self.home = os.path.join(self.tmp, "home")
        os.makedirs(self.home)
        self.sound_path = os.path.join(self.tmp, "sound.raw")
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file slave.pcm "null" file "%s" format "raw" }\n' % self.sound_path)
        with open(os.path.join(self.home, ".allegrorc"), "w") as f:
            f.write("[sound]\nalsa_fragsize = 441\n")  # real-time pace into the file
        self.run_dir = None
        self.xvfb = None
        self.display = None
        self.game_proc = None
        self.runs = 0
        self.music_mark = self.music_seen = 0
        self.shots = []
        self.key_sent, self.key_sent_at = 0, 0.0
        self._pictures = {}

    # -- set-up and tear-down
    def start_x(self):
        self.fbdir = os.path.join(self.tmp, "screen")
        os.makedirs(self.fbdir)
        try:
            self.xvfb, self.display = start_xvfb(50, self.tmp, SCREEN_W, SCREEN_H, self.fbdir)
        except RuntimeError as error:
            raise Failure(str(error))

    def data_copy(self):
        """A fresh copy of the data folder to run the game in."""
        self.run_dir = os.path.join(self.tmp, "run")
        shutil.rmtree(self.run_dir, ignore_errors=True)
        shutil.copytree(self.data_dir, self.run_dir)
        return self.run_dir

    def close(self, failed):
        self.stop_game()
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        if failed or os.environ.get("JEWELWARD_E2E_KEEP"):
            for label, path in self.shots:
                subprocess.run(["convert", path, os.path.join(self.out, label + ".png")],
                               stderr=subprocess.DEVNULL)
            for entry in os.listdir(self.tmp):
                if entry.startswith("game-") or entry.startswith("xvfb") or entry == "sound.raw":
                    shutil.copy(os.path.join(self.tmp, entry), self.out)
            print("screenshots and logs kept in %s" % self.out)
        shutil.rmtree(self.tmp, ignore_errors=True)

    # -- the game
    def start_game(self, display=None, wait_title=True, stderr="file"):
        """stderr: "file" (kept for output()), "closed" (started as `game 2>&-`)
        or "broken pipe" (a pipe whose reader has already gone)."""
        check(self.game_proc is None, "a game is already running")
        self.runs += 1
        # A runtime folder of the run's own: the sound libraries make their
        # folder there, not a pulse-* folder in the system's /tmp per launch.
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ, HOME=self.home, DISPLAY=display or self.display, XDG_RUNTIME_DIR=runtime)
        env.pop("XAUTHORITY", None)
        self.game_out = os.path.join(self.tmp, "game-%d.out" % self.runs)
        self.game_err = os.path.join(self.tmp, "game-%d.err" % self.runs)
        with open(self.game_out, "w") as out, open(self.game_err, "w") as err:
            if stderr == "closed":
                self.game_proc = subprocess.Popen(["/bin/sh", "-c", 'exec "$0" 2>&-', self.game],
                                                  cwd=self.run_dir, env=env, stdout=out)
            elif stderr == "broken pipe":
                reader, writer = os.pipe()
                os.close(reader)
                self.game_proc = subprocess.Popen([self.game], cwd=self.run_dir, env=env, stdout=out,
                                                  stderr=writer)
                os.close(writer)
            else:
                self.game_proc = subprocess.Popen([self.game], cwd=self.run_dir, env=env, stdout=out,
                                                  stderr=err)
        if wait_title:
            self.wait_screen("title", lambda s: diff_fraction(s, self.picture("Main Menu.bmp")) < 0.01, TITLE_WAIT)
            self.focus()

    def find_windows(self, *criteria, timeout=10):
        """The ids of the windows `xdotool search` finds by criteria, once it
        finds any. A failed search is made again: a window destroyed while
        xdotool walks the tree (a message box's toolkit makes and drops
        windows as it starts) ends it with BadWindow."""
        deadline = time.time() + timeout
        while True:
            result = subprocess.run(["xdotool", "search"] + list(criteria),
                                    env=dict(os.environ, DISPLAY=self.display), stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, universal_newlines=True)
            found = result.stdout.split()
            if found:
                return found
            check(time.time() < deadline, "no window %s within %s s (xdotool: %s)"
                  % (" ".join(criteria), timeout, result.stderr.strip()))
            time.sleep(0.05)

    def focus(self):
        self.window = int(self.find_windows("--name", "Jewelward")[0])
        self.xdo("mousemove", str(SCREEN_W // 2), str(SCREEN_H // 2))
        # The named window is the unmapped frame of the full-screen mode: a
        # refusal to focus it is harmless, the keys reach the game anyway.
        self.xdo("windowfocus", str(self.window), tolerate=True)

    def quit_with(self, key, timeout):
        """Holds key (ESC) until the game has ended, as a player does who
        keeps it down: a tap can fall wholly inside a tick that waits on the
        disk (F1 saves in every tick it is held), where the loop never sees
        it. Returns the exit code."""
        self.xdo("keydown", key)
        self.key_sent, self.key_sent_at = self.sound_mark(), time.time()
        try:
            return self.wait_exit(timeout)
        finally:
            self.xdo("keyup", key, tolerate=True)

    def wait_exit(self, timeout):
        try:
            code = self.game_proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the game did not end within %s s" % timeout)
        self.game_proc = None
        return code

    def expect_game_ended(self):
        """A scenario ends with the game ended as a player ends it. The clean-up
        below kills only what a failed scenario left behind: were it to end a
        running game (or a box the game waits on), a frozen game could pass."""
        check(self.game_proc is None or self.game_proc.poll() is not None,
              "the scenario finished with the game still running: only a failure may leave it to the clean-up")

    def stop_game(self):
        if self.game_proc is None:
            return
        for pid, _ in children_of(self.game_proc.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        if self.game_proc.poll() is None:
            self.game_proc.kill()
        self.game_proc.wait()
        self.game_proc = None

    def output(self):
        with open(self.game_out, errors="replace") as f:
            out = f.read()
        with open(self.game_err, errors="replace") as f:
            err = f.read()
        return out, err

    def message_box(self, timeout):
        """The command line of the xmessage the game starts, once it is there."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            for pid, argv in children_of(self.game_proc.pid):
                if argv and os.path.basename(argv[0]) == "xmessage":
                    return pid, argv
            check(self.game_proc.poll() is None,
                  "the game ended (code %s) without a message box" % self.game_proc.returncode)
            time.sleep(0.05)
        raise Failure("no xmessage box appeared within %s s" % timeout)

    # -- input
    def xdo(self, *args, tolerate=False):
        result = subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.display),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
        check(tolerate or result.returncode == 0, "xdotool %s failed: %s" % (" ".join(args), result.stderr))
        return result.stdout

    def press(self, key, hold=0.1):
        self.hold(key, hold)

    def hold(self, key, seconds):
        self.xdo("keydown", key)
        self.key_sent, self.key_sent_at = self.sound_mark(), time.time()  # the X server has the key by now
        time.sleep(seconds)
        self.xdo("keyup", key)

    def seconds_since(self, mark):
        """Seconds of capture from byte mark to the last key sent."""
        return (self.key_sent - mark) / SOUND_BYTES_PER_SECOND

    def hold_until(self, key, label, condition, timeout, longer=0.3):
        """Holds key until the screen meets condition, and `longer` seconds
        more (for walks that end at a wall anyway)."""
        self.xdo("keydown", key)
        try:
            self.wait_screen(label, condition, timeout)
            time.sleep(longer)
        finally:
            self.xdo("keyup", key)

    def close_request(self):
        send_close_request(self.display, self.window)

    # -- screen
    def world_overlay(self):
        if "worldOverlay" not in self._pictures:
            self._pictures["worldOverlay"] = WorldOverlay(self.data_dir)
        return self._pictures["worldOverlay"]

    def picture(self, name):
        if name not in self._pictures:
            self._pictures[name] = load_picture(os.path.join(self.data_dir, name))
        return self._pictures[name]

    def shot(self, label):
        path = os.path.join(self.tmp, "shot-%02d-%s.ppm" % (len(self.shots), label))
        try:
            image = Image(*read_framebuffer(self.fbdir))
        except (OSError, RuntimeError) as error:
            raise Failure("cannot read the screen: %s" % error)
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (image.w, image.h) + image.data)
        self.shots.append(("%02d-%s" % (len(self.shots), label), path))
        return image

    def await_screen(self, label, condition, timeout):
        """(screenshot, met): the first screenshot where condition holds, or
        the last one taken when none did within timeout, for the caller to
        judge and word."""
        deadline = time.time() + timeout
        while True:
            image = self.shot(label)
            if condition(image):
                return image, True
            if self.game_proc is not None and self.game_proc.poll() is not None:
                raise Failure("the game ended (code %s) while waiting for the %s screen"
                              % (self.game_proc.returncode, label))
            if time.time() > deadline:
                return image, False
            time.sleep(0.1)

    def wait_screen(self, label, condition, timeout):
        deadline = time.time() + timeout
        while True:
            image = self.shot(label)
            if condition(image):
                return image
            if self.game_proc is not None and self.game_proc.poll() is not None:
                raise Failure("the game ended (code %s) while waiting for the %s screen"
                              % (self.game_proc.returncode, label))
            if time.time() > deadline:
                raise Failure("the %s screen did not appear within %s s" % (label, timeout))
            time.sleep(0.1)

    # -- sound
    def sound_mark(self):
        """The capture's position now, in bytes."""
        try:
            return os.path.getsize(self.sound_path) // 4 * 4
        except OSError:
            return 0

    def first_sound(self, start, timeout=15):
        """The capture's byte at its first sample away from silence after byte start."""
        deadline = time.time() + timeout
        while True:
            end = self.sound_mark()
            if end > start:
                with open(self.sound_path, "rb") as f:
                    f.seek(start)
                    raw = f.read(end - start)
                values = struct.unpack("<%d%s" % (len(raw) // 2, self.SAMPLE_FORMAT), raw)
                for i, v in enumerate(values):
                    if v != self.SAMPLE_ZERO:
                        return start + i // 2 * 4
                start = end
            check(time.time() < deadline, "no sound was captured within %s s" % timeout)
            time.sleep(0.05)

    def sound(self, start, seconds, timeout=15):
        """Mono samples (silence 0) of `seconds` of capture from byte `start`,
        waiting for the game to play them."""
        end = start + int(seconds * SOUND_RATE) * 4
        deadline = time.time() + timeout
        while self.sound_mark() < end:
            check(time.time() < deadline, "the sound capture stopped growing (%d of %d bytes)"
                  % (self.sound_mark(), end))
            time.sleep(0.05)
        with open(self.sound_path, "rb") as f:
            f.seek(start)
            raw = f.read(end - start)
        values = struct.unpack("<%d%s" % (len(raw) // 2, self.SAMPLE_FORMAT), raw)
        return [(values[i] + values[i + 1]) / 2 - self.SAMPLE_ZERO for i in range(0, len(values), 2)]


def run_scenario(scenario, name, session):
    """Plays one scenario; the game must have ended by itself. Returns the exit code."""
    failed = True
    started = time.time()
    try:
        scenario(session)
        session.expect_game_ended()
        failed = False
        print("%s passed in %.1f s" % (name, time.time() - started))
    except Failure as problem:
        print("FAILED %s: %s" % (name, problem))
    finally:
        session.close(failed)
    return 1 if failed else 0
