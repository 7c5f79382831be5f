#!/usr/bin/env python3
"""Writes the icon and bitmap fixtures of the GDI tests (run from this folder; the outputs are
committed). The pixel patterns are the ones the tests recompute:
  colour index / value at (x, y), y counted from the top:  (x + 2 * y) % (1 << bpp) for 4 and 8 bits
  32-bit pixel: blue x * 5, green y * 5, red 0x40, alpha 0xFF where x >= 2 else 0
  AND mask: 1 (transparent) where x < 2
  colour table entry i: red i * 16 % 256, green 255 - i, blue i * 7 % 256
  mono icon XOR: 1 (white) where (x + y) % 3 == 0
"""
import struct

def table(n):
    return b"".join(struct.pack("<BBBB", (i * 7) % 256, 255 - i, (i * 16) % 256, 0) for i in range(n))

def rows_bottom_up(width, height, bpp, value):
    stride = ((width * bpp + 31) // 32) * 4
    out = b""
    for y in reversed(range(height)):
        row = bytearray(stride)
        for x in range(width):
            v = value(x, y)
            if bpp == 32:
                row[4 * x:4 * x + 4] = struct.pack("<I", v)
            elif bpp == 8:
                row[x] = v
            elif bpp == 4:
                row[x // 2] |= v << (4 if x % 2 == 0 else 0)
            elif bpp == 1:
                row[x // 8] |= v << (7 - x % 8)
        out += bytes(row)
    return out

def icon_image(size, bpp, mono=False):
    colours = 0 if bpp > 8 else (1 << bpp)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, 0, 0, 0, 0, 0)
    if mono:
        tbl = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
        xor = rows_bottom_up(size, size, 1, lambda x, y: 1 if (x + y) % 3 == 0 else 0)
    elif bpp == 32:
        tbl = b""
        xor = rows_bottom_up(size, size, 32,
                             lambda x, y: (0xFF000000 if x >= 2 else 0) | (0x40 << 16) | ((y * 5) << 8) | (x * 5))
    else:
        tbl = table(colours)
        xor = rows_bottom_up(size, size, bpp, lambda x, y: (x + 2 * y) % (1 << bpp))
    mask = rows_bottom_up(size, size, 1, lambda x, y: 1 if x < 2 else 0)
    return header + tbl + xor + mask

def ico(images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for size, bpp, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0 if bpp > 8 else (1 << bpp) % 256, 0, 1, bpp,
                               len(image), offset + len(data))
        data += image
    return head + entries + data

with open("gdi.ico", "wb") as f:
    f.write(ico([(16, 4, icon_image(16, 4)), (32, 8, icon_image(32, 8)), (48, 32, icon_image(48, 32))]))
with open("mono.ico", "wb") as f:
    f.write(ico([(32, 1, icon_image(32, 1, mono=True))]))

# An 8-bit bitmap of 5 by 3 pixels (rows padded to 8 bytes), index (x + 2 * y) % 256.
width, height = 5, 3
bits = rows_bottom_up(width, height, 8, lambda x, y: (x + 2 * y) % 256)
info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(bits), 2835, 2835, 0, 0) + table(256)
with open("gdi.bmp", "wb") as f:
    f.write(struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(bits), 0, 0, 14 + len(info)) + info + bits)
