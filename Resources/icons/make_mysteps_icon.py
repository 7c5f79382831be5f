#!/usr/bin/env python3
"""Writes mysteps.ico (run from this folder; the output is committed): the icon of the My Steps
menu, a green square with a white step mark and a white dot above it, at 16 x 16 and 32 x 32
pixels in 32-bit colour with alpha.
"""
import struct


def pixel(size, x, y):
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


def image(size):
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


def ico(sizes):
    images = [image(s) for s in sizes]
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for size, img in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(img), offset + len(data))
        data += img
    return head + entries + data


if __name__ == "__main__":
    with open("mysteps.ico", "wb") as f:
        f.write(ico([16, 32]))
