#!/usr/bin/python3
"""The big picture of the desktop smoke tests, and what a window must show of it.

  view-picture.py make PICTURE WIDTH HEIGHT
      writes the picture (a binary PPM);
  view-picture.py fitted PICTURE SHOT
      true when the window's screenshot SHOT shows the whole picture scaled
      down at its bottom left, as wide as the window, its proportions kept,
      each sample within one level of the picture's exact area average;
  view-picture.py corner PICTURE SHOT ZOOM LEFT TOP RIGHT BOTTOM
      true when the screen's screenshot SHOT shows the picture's far corner
      at ZOOM (a whole number), pixel for pixel, within the window's
      rectangle LEFT TOP RIGHT BOTTOM (right and bottom excluded).
Each prints what it found on one line; a false one says why.

Every sample of the picture is the sum of one of its column's and one of its
row's: p(x, y) = f(x) + g(y), per channel. The area average of a sum is the
sum of the averages, so the exact area average of any interval of columns
and rows is the average of the first row's samples over the columns plus the
average of the first column's over the rows, less p(0, 0): a reference for
any shown size in two short loops. (A box filter, Pillow's or ImageMagick's,
weighs a picture pixel by where its centre lies, not by how much of it the
shown pixel covers, and so is the exact average only at a whole-number
ratio; the fitted size depends on each system's frame and menu bar.) f and
g are random, so that any other weighing - the nearest pixel, bilinear
taps, an interval a pixel off - lands levels away from the average.

The picture's last pixel is the only one exactly red (255, 0, 0): f and g
reach 128 and 127 in red only at the last column and row, and are 0 in green
and blue there; every other red sample is at most 254. It marks the far
corner on the screen.
"""
import random
import sys

from PIL import Image

RED = b"\xff\x00\x00"
# How far the window's samples may be from the exact area average rounded to
# the nearest level: one level, for a scaler that rounds a half otherwise or
# keeps a sum in fewer bits. Every other fault is far larger on this picture.
TOLERANCE = 1
# The side of the square at the far corner compared pixel for pixel: far
# more than a pixel's neighbours, less than any view of the window.
CORNER_SIDE = 256


def make(path, width, height):
    rng = random.Random(21)
    # Per channel; the last entries make the far corner's red.
    f = [[rng.randrange(128) for _ in range(width - 1)] + [last] for last in (128, 0, 0)]
    g = [[rng.randrange(127) for _ in range(height - 1)] + [last] for last in (127, 0, 0)]
    row = Image.frombytes("RGB", (width, 1), bytes(f[c][x] for x in range(width) for c in range(3)))
    column = Image.frombytes("RGB", (1, height), bytes(g[c][y] for y in range(height) for c in range(3)))
    columns = row.resize((width, height), Image.NEAREST)
    rows = column.resize((width, height), Image.NEAREST)
    # Samples add up to at most 255: no clipping.
    Image.frombytes(
        "RGB", (width, height), bytes(a + b for a, b in zip(columns.tobytes(), rows.tobytes()))
    ).save(path, "PPM")


def weighed_sums(samples, shown):
    """Per shown pixel k of a side of len(samples) shown as `shown` pixels:
    the sum of the samples of its interval [k E / S, (k + 1) E / S), each
    weighed by its overlap in 1/S of a pixel; the weights sum to E."""
    extent = len(samples)
    sums = []
    for k in range(shown):
        total = 0
        for i in range(k * extent // shown, ((k + 1) * extent - 1) // shown + 1):
            weight = min((i + 1) * shown, (k + 1) * extent) - max(i * shown, k * extent)
            total += weight * samples[i]
        sums.append(total)
    return sums


def channel(picture, c, box):
    return list(picture.crop(box).getdata(c))


class AreaAverage:
    """The picture's exact area average at a shown size, rounded half up."""

    def __init__(self, picture, shown_width, shown_height):
        width, height = picture.size
        self.width = shown_width
        total = width * height
        # Everything times 2 * total, so that the rounding is one division:
        # mean = (rows[x] + columns[y]) / (2 * total), less a half.
        self.double_total = 2 * total
        first = picture.getpixel((0, 0))
        self.rows = [0] * (3 * shown_width)
        self.columns = []
        for c in range(3):
            across = weighed_sums(channel(picture, c, (0, 0, width, 1)), shown_width)
            self.rows[c::3] = [2 * s * height for s in across]
        down = [weighed_sums(channel(picture, c, (0, 0, 1, height)), shown_height) for c in range(3)]
        for y in range(shown_height):
            self.columns.append([2 * down[c][y] * width - 2 * first[c] * total + total for c in range(3)])

    def row(self, y):
        column = self.columns[y] * self.width
        return [(a + b) // self.double_total for a, b in zip(self.rows, column)]


def differences(shown, expected):
    return [abs(a - b) for a, b in zip(shown, expected)]


def fitted(picture_path, shot_path):
    picture = Image.open(picture_path).convert("RGB")
    shot = Image.open(shot_path).convert("RGB")
    width, height = picture.size
    shot_width, shot_height = shot.size
    # round(width * zoom) and round(height * zoom): the height within a pixel
    # of what the width gives. The picture is as wide as the window, or a
    # pixel narrower where a window manager's frame leaves the window a pixel
    # wider than the picture it was fitted to (Wine under openbox).
    candidates = []
    for shown_width in (shot_width, shot_width - 1):
        exact = height * shown_width / width
        candidates += [(shown_width, h) for h in sorted({int(exact), int(exact) + 1})]
    # The least of the largest differences in the first and the last row.
    nearest = None
    for shown_width, shown_height in candidates:
        line = 3 * shown_width
        if shown_height >= shot_height:
            continue
        average = AreaAverage(picture, shown_width, shown_height)
        shown = shot.crop((0, shot_height - shown_height, shown_width, shot_height)).tobytes()
        # The first and the last row first: they tell the shown height.
        first = differences(shown[:line], average.row(0))
        last = differences(shown[-line:], average.row(shown_height - 1))
        ends = max(first + last)
        nearest = ends if nearest is None else min(nearest, ends)
        if ends > TOLERANCE:
            continue
        largest = 0
        for y in range(shown_height):
            found = differences(shown[y * line : (y + 1) * line], average.row(y))
            worst = max(found)
            if worst > TOLERANCE:
                x = found.index(worst) // 3
                print(
                    f"{shown_width}x{shown_height} shown: pixel {x},{y} is "
                    f"{tuple(shown[y * line + 3 * x : y * line + 3 * x + 3])}, "
                    f"{worst} levels from the area average"
                )
                return False
            largest = max(largest, worst)
        print(
            f"the whole {width}x{height} picture shown at {shown_width}x{shown_height} "
            f"(zoom {shown_width / width:.4f}), every sample within {largest} of its area average"
        )
        return True
    fits = " or ".join(f"{w}x{h}" for w, h in candidates)
    if nearest is None:
        print(f"the {shot_width}x{shot_height} window is too low for the picture at its width, {fits}")
    else:
        print(
            f"the window's bottom left is not the picture's area average at {fits}: "
            f"its first and last rows are up to {nearest} levels away"
        )
    return False


def corner(picture_path, shot_path, zoom, left, top, right, bottom):
    picture = Image.open(picture_path).convert("RGB")
    shot = Image.open(shot_path).convert("RGB")
    samples = shot.tobytes()
    line = 3 * shot.width
    red = []
    at = samples.find(RED)
    while at >= 0:
        if at % 3 == 0:
            red.append((at // 3 % shot.width, at // line))
        at = samples.find(RED, at + 1)
    if not red:
        print("no red pixel on the screen")
        return False
    xs = [x for x, _ in red]
    ys = [y for _, y in red]
    if len(red) != zoom * zoom or max(xs) - min(xs) + 1 != zoom or max(ys) - min(ys) + 1 != zoom:
        print(
            f"the red of the picture's last pixel is not one {zoom}x{zoom} square: {len(red)} pixels "
            f"from {min(xs)},{min(ys)} to {max(xs)},{max(ys)}"
        )
        return False
    # The far corner's pixel on the screen, and the square that ends there.
    x, y = max(xs), max(ys)
    side = CORNER_SIDE
    box = (x + 1 - side, y + 1 - side, x + 1, y + 1)
    if box[0] < left or box[1] < top or box[2] > right or box[3] > bottom:
        print(f"the picture's far corner at {x},{y} is outside the window {left},{top} - {right},{bottom}")
        return False
    width, height = picture.size
    part = side // zoom
    expected = picture.crop((width - part, height - part, width, height)).resize((side, side), Image.NEAREST)
    shown = shot.crop(box).tobytes()
    wanted = expected.tobytes()
    wrong = sum(shown[i : i + 3] != wanted[i : i + 3] for i in range(0, len(shown), 3))
    if wrong:
        print(
            f"at zoom {zoom}, {wrong} of the {side}x{side} shown pixels that end at the far corner {x},{y} "
            f"differ from the picture's last {part}x{part}"
        )
        return False
    print(f"at zoom {zoom} the picture's last {part}x{part} pixels exact, its far corner at {x},{y}")
    return True


def main(arguments):
    mode = arguments[0]
    if mode == "make":
        make(arguments[1], int(arguments[2]), int(arguments[3]))
        return True
    if mode == "fitted":
        return fitted(arguments[1], arguments[2])
    if mode == "corner":
        return corner(arguments[1], arguments[2], *map(int, arguments[3:8]))
    raise SystemExit(f"view-picture.py: unknown mode {mode}")


if __name__ == "__main__":
    sys.exit(0 if main(sys.argv[1:]) else 1)
