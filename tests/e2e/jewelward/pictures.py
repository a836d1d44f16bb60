"""Pictures: the screen's size and layout, pictures read from the data folder
(the world's overlay atlas among them), and how a screenshot is compared with
them."""

import os
import subprocess

from .checks import check

SCREEN_W, SCREEN_H = 640, 480
HERO_BOX = (272, 192, 96, 96)      # the hero's sprite while the camera can follow
HUD_BOX = (484, 9, 148, 89)        # the HUD's panel: bars, jewels, level and experience
MASK = (255, 0, 255)               # Allegro's transparent colour in true colour
FUZZ = 6                           # per channel, about 2 % of 255

# The game's own message box: centred on the screen; where its OK button is
# for a one-line message (the panel is 130 pixels high).
BOX_AREA = (120, 180, 400, 120)    # inside every box
BOX_BAND = (0, 140, SCREEN_W, 200)  # holds every box of up to three lines
OK_BUTTON_CENTRE = (320, 262)

# The notice of a failed save: over the bottom of the frame, two lines.
NOTICE_BOX = (8, 396, 624, 60)


class Image:
    """An RGB picture held as rows of bytes."""

    def __init__(self, w, h, data, name="picture"):
        self.w, self.h, self.data, self.name = w, h, data, name

    @classmethod
    def from_ppm(cls, blob):
        # P6 header: magic, width, height, maxval, each followed by white space
        fields, at = [], 0
        while len(fields) < 4:
            while blob[at:at + 1].isspace():
                at += 1
            if blob[at:at + 1] == b"#":
                at = blob.index(b"\n", at) + 1
                continue
            start = at
            while not blob[at:at + 1].isspace():
                at += 1
            fields.append(blob[start:at])
        check(fields[0] == b"P6" and fields[3] == b"255", "unexpected PPM from ImageMagick")
        w, h = int(fields[1]), int(fields[2])
        data = blob[at + 1:at + 1 + w * h * 3]
        check(len(data) == w * h * 3, "short PPM from ImageMagick")
        return cls(w, h, data)

    def pixel(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, x, y, w, h):
        rows = []
        for row in range(y, y + h):
            start = (row * self.w + x) * 3
            rows.append(self.data[start:start + w * 3])
        return Image(w, h, b"".join(rows), "%s (%d, %d)" % (self.name, x, y))


def load_picture(path):
    blob = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout
    image = Image.from_ppm(blob)
    image.name = os.path.basename(path)
    return image


def diff_fraction(shot, ref, box=(0, 0, SCREEN_W, SCREEN_H), excludes=(), ref_at=(0, 0), row_step=1):
    """Share of the pixels of box (screen coordinates, minus excludes) whose
    colour differs by more than FUZZ in a channel between shot and ref, where
    ref's pixel (ref_at + p - box corner) stands for the screen's pixel p.
    With row_step n only every n-th row is looked at."""
    bx, by, bw, bh = box
    rx, ry = ref_at
    counted = differing = 0
    chunk = 16  # pixels compared at once as bytes before looking closer
    for row in range(0, bh, row_step):
        y = by + row
        s0 = (y * shot.w + bx) * 3
        r0 = ((ry + row) * ref.w + rx) * 3
        srow = shot.data[s0:s0 + bw * 3]
        rrow = ref.data[r0:r0 + bw * 3]
        spans = [(0, bw)]
        for ex, ey, ew, eh in excludes:
            if ey <= y < ey + eh:
                cut = []
                for a, b in spans:
                    left, right = max(a, ex - bx), min(b, ex + ew - bx)
                    if left >= right:
                        cut.append((a, b))
                        continue
                    if a < left:
                        cut.append((a, left))
                    if right < b:
                        cut.append((right, b))
                spans = cut
        for a, b in spans:
            counted += b - a
            for c0 in range(a, b, chunk):
                c1 = min(b, c0 + chunk)
                if srow[c0 * 3:c1 * 3] == rrow[c0 * 3:c1 * 3]:
                    continue
                for i in range(c0 * 3, c1 * 3, 3):
                    if (abs(srow[i] - rrow[i]) > FUZZ or abs(srow[i + 1] - rrow[i + 1]) > FUZZ
                            or abs(srow[i + 2] - rrow[i + 2]) > FUZZ):
                        differing += 1
    return differing / counted if counted else 1.0


def sprite_match(shot, sx, sy, cell, hidden=None):
    """Share of the cell's opaque pixels that the shot shows at (sx, sy),
    leaving out those for which hidden(screen x, screen y) holds."""
    opaque = same = 0
    for y in range(cell.h):
        for x in range(cell.w):
            i = (y * cell.w + x) * 3
            c = cell.data[i:i + 3]
            if tuple(c) == MASK or (hidden and hidden(sx + x, sy + y)):
                continue
            opaque += 1
            j = ((sy + y) * shot.w + sx + x) * 3
            s = shot.data[j:j + 3]
            if abs(s[0] - c[0]) <= FUZZ and abs(s[1] - c[1]) <= FUZZ and abs(s[2] - c[2]) <= FUZZ:
                same += 1
    return same / opaque if opaque else 0.0


def share_uncovered(cell, overlay, wx, wy):
    """Share of the cell's opaque pixels that the overlay leaves uncovered with
    the cell's top-left corner at world (wx, wy)."""
    opaque = clear = 0
    for y in range(cell.h):
        for x in range(cell.w):
            i = (y * cell.w + x) * 3
            if tuple(cell.data[i:i + 3]) == MASK:
                continue
            opaque += 1
            clear += not overlay.covers(wx + x, wy + y)
    return clear / opaque if opaque else 0.0


def best_cell(shot, sx, sy, sheet, cell_w, cell_h, cells, hidden=None):
    """(match, (row, column)) of the best-matching sheet cell among cells."""
    best = (-1.0, None)
    for row, col in cells:
        cell = sheet.crop(col * cell_w, row * cell_h, cell_w, cell_h)
        best = max(best, (sprite_match(shot, sx, sy, cell, hidden), (row, col)))
    return best


class WorldOverlay:
    """What the game draws over the figures (roofs, wall tops, tree crowns),
    read from its atlas of 64 x 64 cells as src/sprites/overlay.h lays it out."""

    def __init__(self, data_dir):
        self.atlas = load_picture(os.path.join(data_dir, "worldOverlay.bmp"))
        self.slots = {}
        per_row = self.atlas.w // 64
        for k in range(per_row * (self.atlas.h // 64 - 1)):
            x, y = k % 256 * 12, k // 256
            if x + 12 > self.atlas.w or self.atlas.pixel(x, y) == MASK:
                break
            index = 0
            for bit in range(12):
                index = index << 1 | (self.atlas.pixel(x + bit, y)[1] > 127)
            self.slots[index] = (k % per_row * 64, (1 + k // per_row) * 64)

    def covers(self, x, y):
        """Whether the overlay has a pixel at world (x, y)."""
        if x < 0 or y < 0 or x >= 3200 or y >= 3200:
            return False
        slot = self.slots.get(y // 64 * 50 + x // 64)
        return slot is not None and self.atlas.pixel(slot[0] + x % 64, slot[1] + y % 64) != MASK


def overlay_masked(base, sprite, x, y):
    """base (a mutable bytearray picture) with sprite drawn masked at (x, y)."""
    for row in range(sprite.h):
        for col in range(sprite.w):
            i = (row * sprite.w + col) * 3
            c = sprite.data[i:i + 3]
            if tuple(c) == MASK:
                continue
            tx, ty = x + col, y + row
            if 0 <= tx < base.w and 0 <= ty < base.h:
                j = (ty * base.w + tx) * 3
                base.data[j:j + 3] = c


HUD_PANEL = (22, 20, 34)         # the HUD's panel, behind the bars


def bar_count(shot, bar_sheet, frame_sheet, frame_y):
    """How many pips the bar whose frame stands at (490, frame_y) shows: the
    screen is compared with the bar drawn from the data pictures over the
    HUD's panel for every count from 0 to 25. Returns (count, its difference)."""
    frame = frame_sheet.crop(0, 0, 130, 14)
    pip = bar_sheet.crop(130, 2, 6, 10)
    box = (490, frame_y, 130, 14)
    region = Image(box[2], box[3], bytearray(HUD_PANEL * (box[2] * box[3])))
    results = []
    for count in range(26):
        expected = Image(region.w, region.h, bytearray(region.data))
        overlay_masked(expected, frame, 0, 0)
        for i in range(count):
            overlay_masked(expected, pip, 2 + 5 * i, 2)
        results.append((diff_fraction(shot, expected, box, ref_at=(0, 0)), count))
    difference, count = min(results)
    return count, difference


def pixel(shot, x, y):
    i = (y * shot.w + x) * 3
    return tuple(shot.data[i:i + 3])


def near(colour, expected):
    return all(abs(a - b) <= FUZZ for a, b in zip(colour, expected))


def figure_box(sheet, w, h):
    """(x, y, w, h) within a cell that holds every frame's figure (all that is
    not the magenta backdrop) in a sheet of w x h cells."""
    xs, ys = set(), set()
    for y in range(sheet.h):
        row = sheet.data[y * sheet.w * 3:(y + 1) * sheet.w * 3]
        for x in range(0, sheet.w, 2):
            if row[x * 3:x * 3 + 3] != b"\xff\x00\xff":
                xs.add(x % w)
                ys.add(y % h)
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def expect_screen(shot, ref, label, limit, excludes=(), ref_at=(0, 0)):
    d = diff_fraction(shot, ref, excludes=excludes, ref_at=ref_at)
    check(d <= limit, "%s: %.1f %% of the pixels differ from the data picture (at most %.1f %% allowed)"
          % (label, 100 * d, 100 * limit))
    return d
