#!/usr/bin/env python3
"""Writes the icons of the plug-in test kit (run from this folder; the outputs are committed).
Every icon has a 16 x 16 and a 32 x 32 image of 32 bits in one colour (BGRA 0xAARRGGBB below,
alpha 0xFF) with a mask; the tests recompute the colours and masks:
  default.ico   framework default icon 4008    grey    0xFF808080, opaque
  standard.ico  framework standard icon 1001   yellow  0xFFFFFF00, opaque
  red.ico       kit icon 101                   red     0xFFFF0000, opaque where x < size / 2
  green.ico     kit icon 102                   green   0xFF00FF00, opaque where y < size / 2
  blue.ico      kit icon 103                   blue    0xFF0000FF, opaque
  cyan.ico      the icon file the kit copies   cyan    0xFF00FFFF, opaque
"""
import struct

def image(size, colour, opaque):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b""
    for y in reversed(range(size)):
        for x in range(size):
            xor += struct.pack("<I", colour if opaque(x, y, size) else 0)
    stride = ((size + 31) // 32) * 4
    mask = b""
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            if not opaque(x, y, size):
                row[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(row)
    return header + xor + mask

def ico(colour, opaque):
    images = [(16, image(16, colour, opaque)), (32, image(32, colour, opaque))]
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for size, img in images:
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(img), offset + len(data))
        data += img
    return head + entries + data

everywhere = lambda x, y, s: True
for name, colour, opaque in [
        ("default.ico", 0xFF808080, everywhere),
        ("standard.ico", 0xFFFFFF00, everywhere),
        ("red.ico", 0xFFFF0000, lambda x, y, s: x < s // 2),
        ("green.ico", 0xFF00FF00, lambda x, y, s: y < s // 2),
        ("blue.ico", 0xFF0000FF, everywhere),
        ("cyan.ico", 0xFF00FFFF, everywhere)]:
    with open(name, "wb") as f:
        f.write(ico(colour, opaque))
