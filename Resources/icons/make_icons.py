#!/usr/bin/env python3
"""Writes the icons of the framework's resource modules (run from this folder; the outputs are
committed), at 16 x 16 and 32 x 32 pixels in 32-bit colour with alpha. framework.ico: the default
icon of element types, a blue rounded square with a white step mark; mysteps.ico: the icon of the
My Steps menu; runonce.ico, runcontinuous.ico, runiterations.ico and runtimed.ico: the
icons of the run command; delay.ico: the execution-delay item of a step's context menu;
delete.ico: its delete item. The task's menus and toolbar: commit.ico, the commit item (a disk);
undo.ico and redo.ico (arrows curving left and right); layout.ico, the window-layout sub-menu (a
window with panes); running.ico, a run in progress (a play triangle with motion lines);
runsingle.ico, a single run (a play triangle with a bar); previous.ico, resume.ico and next.ico,
stepping through logged data (blue triangles, the outer ones with a bar); stop.ico (a red square);
runsettings.ico, the run settings (sliders).
"""
import struct


def framework_pixel(size, x, y):
    """BGRA of the framework icon at (x, y), y counted from the top."""
    r = size / 16.0
    corner = 3 * r
    inside = True
    for cx, cy in ((corner, corner), (size - 1 - corner, corner), (corner, size - 1 - corner),
                   (size - 1 - corner, size - 1 - corner)):
        if (x < corner or x > size - 1 - corner) and (y < corner or y > size - 1 - corner):
            if (x - cx) ** 2 + (y - cy) ** 2 > corner ** 2:
                inside = False
    if not inside:
        return (0, 0, 0, 0)
    # A step mark: a horizontal bar and a vertical bar rising from its right end.
    bar = 2 * r
    in_step = (4 * r <= x < 10 * r and 9 * r <= y < 9 * r + bar) or \
              (10 * r - bar <= x < 10 * r and 4 * r <= y < 9 * r + bar) or \
              (10 * r - bar <= x < 13 * r and 4 * r <= y < 4 * r + bar)
    if in_step:
        return (255, 255, 255, 255)
    shade = int(40 * y / size)
    return (200 - shade, 110 - shade // 2, 30, 255)


def mysteps_pixel(size, x, y):
    """BGRA of the My Steps icon: a green square with a white step mark and a dot above it."""
    r = size / 16.0
    if x < r or x >= size - r or y < r or y >= size - r:
        return (0, 0, 0, 0)
    bar = 2 * r
    in_step = (3 * r <= x < 9 * r and 11 * r <= y < 11 * r + bar) or \
              (9 * r - bar <= x < 9 * r and 6 * r <= y < 11 * r + bar) or \
              (9 * r - bar <= x < 13 * r and 6 * r <= y < 6 * r + bar)
    in_dot = (x - 11 * r) ** 2 + (y - 3.5 * r) ** 2 <= (1.5 * r) ** 2
    if in_step or in_dot:
        return (255, 255, 255, 255)
    return (60, 160, 40, 255)


def in_triangle(x, y, left, top, height, right_pointing=True):
    """Whether (x, y) is in a play triangle of the height whose box starts at (left, top); its width
    shrinks toward the tip, which a left-pointing triangle has at the box's left."""
    if not (top <= y < top + height):
        return False
    half = height / 2.0
    width = (half - abs(y - (top + half - 0.5))) * 1.6
    if right_pointing:
        return left <= x < left + width
    return left + half * 1.6 - width <= x < left + half * 1.6


def run_pixel(variant):
    """BGRA of a run icon: a green play triangle; the continuous run adds a second triangle, a run
    of several iterations three dots below, a timed run a clock face at the lower right, a run in
    progress motion lines at the left, a single run a bar after the tip."""
    def pixel(size, x, y):
        r = size / 16.0
        def triangle(left, top, height):
            return in_triangle(x, y, left, top, height)
        green = (40, 170, 50, 255)
        if variant == "running":
            if triangle(5 * r, 2 * r, 12 * r):
                return green
            for top, left in ((4.5 * r, 2 * r), (7.5 * r, 0.5 * r), (10.5 * r, 2 * r)):
                if left <= x < 4 * r and top <= y < top + 1.2 * r:
                    return green
            return (0, 0, 0, 0)
        if variant == "single":
            if triangle(1.5 * r, 2 * r, 12 * r) or (12 * r <= x < 14 * r and 2 * r <= y < 14 * r):
                return green
            return (0, 0, 0, 0)
        white = (255, 255, 255, 255)
        if variant == "continuous":
            if triangle(1 * r, 3 * r, 10 * r) or triangle(8 * r, 3 * r, 10 * r):
                return green
        elif triangle(3 * r, 2 * r, 12 * r if variant == "once" else 9 * r):
            return green
        if variant == "iterations":
            for cx in (4, 8, 12):
                if (x - cx * r) ** 2 + (y - 13.5 * r) ** 2 <= (1.3 * r) ** 2:
                    return (30, 110, 200, 255)
        if variant == "timed":
            d = (x - 11.5 * r) ** 2 + (y - 11.5 * r) ** 2
            if d <= (4 * r) ** 2:
                hand = (abs(x - 11.5 * r) < r and 8.5 * r <= y <= 11.5 * r) or \
                       (abs(y - 11.5 * r) < r and 11.5 * r <= x <= 14 * r)
                return white if hand else (30, 110, 200, 255)
        return (0, 0, 0, 0)
    return pixel


def delay_pixel(size, x, y):
    """BGRA of the execution-delay icon: a blue clock face with white hands."""
    r = size / 16.0
    c = 7.5 * r
    d = (x - c) ** 2 + (y - c) ** 2
    if d > (7 * r) ** 2:
        return (0, 0, 0, 0)
    hand = (abs(x - c) < r and 3 * r <= y <= c) or (abs(y - c) < r and c <= x <= 11.5 * r)
    return (255, 255, 255, 255) if hand else (200, 120, 40, 255)


def delete_pixel(size, x, y):
    """BGRA of the delete icon: a red diagonal cross."""
    r = size / 16.0
    width = 1.6 * r
    if not (2 * r <= x < 14 * r and 2 * r <= y < 14 * r):
        return (0, 0, 0, 0)
    if abs(x - y) < width or abs(x + y - (size - 1)) < width:
        return (40, 40, 210, 255)
    return (0, 0, 0, 0)


def commit_pixel(size, x, y):
    """BGRA of the commit icon: a dark blue disk with a cut corner, a grey shutter and a white
    label."""
    r = size / 16.0
    if not (2 * r <= x < 14 * r and 2 * r <= y < 14 * r) or x - y > 9 * r:
        return (0, 0, 0, 0)
    if 5 * r <= x < 11 * r and 2 * r <= y < 6 * r:
        if 8.5 * r <= x < 10 * r and 3 * r <= y < 5 * r:
            return (170, 90, 30, 255)
        return (200, 200, 200, 255)
    if 4 * r <= x < 12 * r and 8.5 * r <= y < 13 * r:
        return (255, 255, 255, 255)
    return (170, 90, 30, 255)


def arrow_pixel(left):
    """BGRA of the undo (left) or redo arrow: a blue half ring over a short tail, ending in an
    arrowhead that points down; redo mirrors undo."""
    def pixel(size, x, y):
        r = size / 16.0
        if not left:
            x = size - 1 - x
        cx, cy = 9 * r, 10 * r
        d = (x - cx) ** 2 + (y - cy) ** 2
        blue = (200, 120, 40, 255)
        if y <= cy and (3 * r) ** 2 <= d <= (5.5 * r) ** 2:
            return blue
        if cx + 3 * r <= x <= cx + 5.5 * r and cy < y <= cy + 1.5 * r:
            return blue
        depth = 3.5 * r
        if cy <= y <= cy + depth and abs(x - 4.75 * r) <= 3.25 * r * (1 - (y - cy) / depth):
            return blue
        return (0, 0, 0, 0)
    return pixel


def layout_pixel(size, x, y):
    """BGRA of the layout icon: a window with a blue title bar and three panes, the left one
    grey."""
    r = size / 16.0
    if not (r <= x < 15 * r and r <= y < 15 * r):
        return (0, 0, 0, 0)
    dark = (80, 80, 80, 255)
    if x < 2 * r or x >= 14 * r or y >= 14 * r:
        return dark
    if y < 4 * r:
        return (200, 120, 40, 255)
    if 6 * r <= x < 7 * r or (x >= 7 * r and 9 * r <= y < 10 * r):
        return dark
    return (230, 230, 230, 255) if x < 6 * r else (255, 255, 255, 255)


def playback_pixel(variant):
    """BGRA of a playback icon: a blue play triangle to resume; the previous record's points left
    after a bar, the next record's points right before one."""
    def pixel(size, x, y):
        r = size / 16.0
        blue = (200, 120, 40, 255)
        if variant == "resume":
            inside = in_triangle(x, y, 4 * r, 2 * r, 12 * r)
        elif variant == "previous":
            inside = (2.5 * r <= x < 4.5 * r and 3 * r <= y < 13 * r) or \
                     in_triangle(x, y, 5.5 * r, 3 * r, 10 * r, right_pointing=False)
        else:
            inside = in_triangle(x, y, 2.5 * r, 3 * r, 10 * r) or \
                     (11.5 * r <= x < 13.5 * r and 3 * r <= y < 13 * r)
        return blue if inside else (0, 0, 0, 0)
    return pixel


def stop_pixel(size, x, y):
    """BGRA of the stop icon: a red square."""
    r = size / 16.0
    if 3 * r <= x < 13 * r and 3 * r <= y < 13 * r:
        return (40, 40, 210, 255)
    return (0, 0, 0, 0)


def settings_pixel(size, x, y):
    """BGRA of the run-settings icon: three grey slider tracks, each with a blue knob."""
    r = size / 16.0
    for track, knob in ((4 * r, 5 * r), (8 * r, 10 * r), (12 * r, 7 * r)):
        if abs(x - knob) < 1.2 * r and abs(y - track) < 1.7 * r:
            return (200, 120, 40, 255)
    for track in (4 * r, 8 * r, 12 * r):
        if 2 * r <= x < 14 * r and abs(y - track) < 0.6 * r:
            return (90, 90, 90, 255)
    return (0, 0, 0, 0)


def image(pixel, size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b""
    for y in reversed(range(size)):
        for x in range(size):
            colour += struct.pack("<BBBB", *pixel(size, x, y))
    stride = ((size + 31) // 32) * 4
    mask = b""
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            if pixel(size, x, y)[3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(row)
    return header + colour + mask


def ico(pixel, sizes):
    images = [image(pixel, s) for s in sizes]
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for size, img in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(img), offset + len(data))
        data += img
    return head + entries + data


with open("framework.ico", "wb") as f:
    f.write(ico(framework_pixel, [16, 32]))
with open("mysteps.ico", "wb") as f:
    f.write(ico(mysteps_pixel, [16, 32]))
for variant, name in (("once", "runonce.ico"), ("continuous", "runcontinuous.ico"),
                      ("iterations", "runiterations.ico"), ("timed", "runtimed.ico")):
    with open(name, "wb") as f:
        f.write(ico(run_pixel(variant), [16, 32]))
with open("delay.ico", "wb") as f:
    f.write(ico(delay_pixel, [16, 32]))
with open("delete.ico", "wb") as f:
    f.write(ico(delete_pixel, [16, 32]))
for pixel, name in ((commit_pixel, "commit.ico"), (arrow_pixel(True), "undo.ico"),
                    (arrow_pixel(False), "redo.ico"), (layout_pixel, "layout.ico"),
                    (run_pixel("running"), "running.ico"), (run_pixel("single"), "runsingle.ico"),
                    (playback_pixel("previous"), "previous.ico"), (playback_pixel("resume"), "resume.ico"),
                    (playback_pixel("next"), "next.ico"), (stop_pixel, "stop.ico"),
                    (settings_pixel, "runsettings.ico")):
    with open(name, "wb") as f:
        f.write(ico(pixel, [16, 32]))
