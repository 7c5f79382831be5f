#!/usr/bin/env python3
"""Writes the seed corpus of the stream-loading fuzz target: well-formed trees and values, and
directories and values that lie about their sizes. Run from anywhere; the files are committed."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'stream_load')
SIG = bytes.fromhex('A1BB00D3D6C3CF47B752CB9FFD8ABCCC')


def u32(v, be=False):
    return struct.pack('>I' if be else '<I', v & 0xFFFFFFFF)


def header(major=7, minor=0, build=30, be=False):
    return bytes([1 if be else 0]) + u32(major, be) + u32(minor, be) + u32(build, be)


def tree(data, subs, be=False):
    """A stream with its own data and sub-streams (name -> image bytes), committed."""
    if not subs:
        return data
    out = data + header(1, 0, 0, be) + u32(len(subs), be)
    for name in sorted(subs, key=lambda n: n.encode('latin-1')):
        image = subs[name]
        out += u32(len(name), be) + name.encode('latin-1') + u32(len(image), be) + image
    return out + SIG + struct.pack('<Q', len(data))


def wide_entry(text, be=False):
    units = text.encode('utf-16-le')
    return u32(len(units) // 2, be) + units


def narrow(text, be=False):
    b = text.encode('cp1252', errors='replace').replace(b'?', b' ')
    return u32(len(b), be) + b


def guid(be=False):
    return (struct.pack('>IHH' if be else '<IHH', 0x00112233, 0x4455, 0x6677) + bytes.fromhex('8899AABBCCDDEEFF'))


def values(be=False):
    """What the fuzz target reads first: u32, u8, double, GUID, narrow, wide, BSTR, then wide strings."""
    e = '>' if be else '<'
    body = header(be=be) + u32(42, be) + b'\x01' + struct.pack(e + 'd', 2.5) + guid(be) + narrow('name', be)
    body += narrow('t\u00e4sk', be) + wide_entry('bstr', be) + narrow('more', be)
    side = header(be=be) + wide_entry('t\u00e4sk \u4e2d', be) + wide_entry('more', be)
    return tree(body, {'UnicodeStringStream': side}, be)


def bitmap_record(width, height, bpp, compression=0, table=None, pixels=None, image_size=None, n=None, be=False):
    """A bitmap record: header 1.0.0, n, BITMAPINFOHEADER, n bytes of colours or masks, pixels (raw)."""
    stride = (width * bpp + 31) // 32 * 4
    size = stride * abs(height) if image_size is None else image_size
    if table is None:
        if bpp <= 8:
            table = b''.join(struct.pack('<BBBB', i * 3 % 256, 255 - i % 256, i % 256, 0) for i in range(1 << bpp))
        elif compression == 3:
            table = struct.pack('<III', 0xF800, 0x07E0, 0x001F) if bpp == 16 else struct.pack('<III', 0xFF0000, 0xFF00, 0xFF)
        else:
            table = bytes(8)
    if pixels is None:
        # A pattern in the pixels; the bits after each row's last pixel are zero, as a writer
        # leaves them.
        used_bits = width * bpp
        rows = []
        for y in range(abs(height)):
            row = bytearray((y * stride + i) * 37 % 256 for i in range(stride))
            for bit in range(used_bits, stride * 8):
                row[bit // 8] &= ~(0x80 >> (bit % 8)) & 0xFF
            rows.append(bytes(row))
        pixels = b''.join(rows)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, bpp, compression, size, 0, 0, 0, 0)
    return header(1, 0, 0, be) + struct.pack('<I', len(table) if n is None else n) + info + table + pixels


def mono_record(width, height, pixels=None):
    table = struct.pack('<BBBBBBBB', 0, 0, 0, 0, 255, 255, 255, 0)
    return bitmap_record(width, height, 1, table=table, pixels=pixels)


def icon_record(mask, colour, is_icon=1, x=0, y=0, be=False):
    return header(1, 0, 0, be) + b'\x01' + u32(is_icon, be) + u32(x, be) + u32(y, be) + mask + colour


EMPTY_BITMAP = header(1, 0, 0) + struct.pack('<I', 0) + struct.pack('<I', 40) + bytes(36)


def write_drawing_records():
    write('bitmap_8bpp.bin', bitmap_record(9, 3, 8))
    write('bitmap_1bpp.bin', mono_record(13, 4))
    write('bitmap_16_fields.bin', bitmap_record(5, -2, 16, compression=3))
    write('bitmap_24bpp.bin', bitmap_record(7, 2, 24))
    write('bitmap_empty.bin', EMPTY_BITMAP)
    write('bitmap_table_huge.bin', bitmap_record(9, 3, 8, n=0xFFFFFFF0))
    write('bitmap_image_huge.bin', bitmap_record(8192, 8192, 32, pixels=bytes(64)))
    write('bitmap_image_wraps.bin', bitmap_record(65536, 65536, 8, image_size=0, pixels=b''))
    write('bitmap_cut.bin', bitmap_record(9, 3, 8)[:-5])
    mask = mono_record(16, 16)
    write('icon_colour.bin', icon_record(mask, bitmap_record(16, 16, 32), 1, 8, 8))
    write('icon_mono.bin', icon_record(mono_record(16, 32), EMPTY_BITMAP, 1, 8, 8))
    write('icon_cursor_foreign.bin', icon_record(mask, bitmap_record(16, 16, 4), 0, 3, 5, be=True))
    write('icon_none.bin', header(1, 0, 0) + b'\x00')
    write('icon_no_mask.bin', icon_record(EMPTY_BITMAP, EMPTY_BITMAP))
    write('icon_cut.bin', icon_record(mask, bitmap_record(16, 16, 8))[:100])


def variant(vt, value=b'', be=False):
    """One VARIANT value: the header 1.0.0, the type, the value's bytes."""
    return header(1, 0, 0, be) + struct.pack('>H' if be else '<H', vt) + value


def array_shape(bounds, be=False):
    e = '>' if be else '<'
    return u32(len(bounds), be) + b''.join(struct.pack(e + 'ii', lo, hi) for lo, hi in bounds)


def variants():
    """VARIANT values as a stream's data: good ones of each form, and arrays that lie."""
    write('variant_i4.bin', variant(0x0003, u32(5)))
    write('variant_bstr.bin', variant(0x0008, wide_entry('text')))
    write('variant_r8_2d.bin', variant(0x2005, array_shape([(0, 1), (1, 3)])
                                       + b''.join(struct.pack('<d', i) for i in range(6))))
    write('variant_i2_foreign.bin', variant(0x2002, array_shape([(5, 6)], True) + struct.pack('>hh', -2, 7), True))
    nested = variant(0x000B, b'\xff\xff') + variant(0x0008, wide_entry('s'))
    write('variant_nested.bin', variant(0x200C, array_shape([(0, 1)]) + nested))
    write('variant_bstr_array.bin', variant(0x2008, array_shape([(1, 3)]) + wide_entry('a') + u32(0) + wide_entry('bc')))
    write('variant_dims_negative.bin', variant(0x2003, u32(0x80000000) + bytes(16)))
    write('variant_bounds_reversed.bin', variant(0x2003, array_shape([(5, 3)])))
    write('variant_count_huge.bin', variant(0x2003, array_shape([(0, 0x7FFFFFFE)]) + bytes(8)))
    write('variant_elements_cut.bin', variant(0x200C, array_shape([(0, 2)]) + variant(0x0005, bytes(3))))
    deep = variant(0x0003, u32(1))
    for _ in range(40):
        deep = variant(0x200C, array_shape([(0, 0)]) + deep)
    write('variant_too_deep.bin', deep)
    write('variant_unknown_array.bin', variant(0x2006, u32(1)))
    # A VT_VARIANT by value carries a nested value; the value after it must still be read.
    write('variant_by_value.bin', variant(0x000C, variant(0x0003, u32(42))) + variant(0x0008, wide_entry('ok')))
    by_value = variant(0x0003, u32(1))
    for _ in range(40):
        by_value = variant(0x000C, by_value)
    write('variant_by_value_too_deep.bin', by_value)


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


def main():
    os.makedirs(HERE, exist_ok=True)
    write('fixture57.bin', tree(bytes.fromhex('DEADBEEF'), {'a': b'\x01\x02\x03'}))
    write('empty.bin', b'')
    write('trailer_only.bin', SIG + struct.pack('<Q', 0))
    inner = tree(b'x', {'t': b'\x07'})
    write('nested.bin', tree(b'R', {'s': inner, 'b': b'b', 'ab': b'ab', 'a': b''}))
    write('values.bin', values())
    write('values_foreign.bin', values(be=True))
    chunk = tree(header() + u32(77) + narrow('inside'), {'UnicodeStringStream': header() + wide_entry('inside')})
    write('chunks.bin', tree(header() + u32(1), {'vxwCore:4.0.0': chunk, 'vxwTask:5.0.0': values()}))
    deep = b'\x01'
    for _ in range(70):
        deep = tree(b'', {'n': deep})
    write('too_deep.bin', deep)
    deepest = b'\x01'
    for _ in range(64):  # the deepest tree that loads
        deepest = tree(b'', {'n': deepest})
    write('deepest.bin', deepest)
    d = header(1, 0, 0)
    write('count_huge.bin', d + u32(0x7FFFFFFF) + SIG + struct.pack('<Q', 0))
    write('count_negative.bin', d + u32(0x80000000) + SIG + struct.pack('<Q', 0))
    write('name_past_end.bin', d + u32(1) + u32(0xFFFFFF00) + bytes(8) + SIG + struct.pack('<Q', 0))
    write('image_past_end.bin', d + u32(1) + u32(1) + b'a' + u32(1000) + b'\x01\x02' + SIG + struct.pack('<Q', 0))
    write('offset_past_trailer.bin', bytes(10) + SIG + struct.pack('<Q', 100))
    write('offset_huge.bin', bytes(40) + SIG + struct.pack('<Q', 1 << 40))
    write('string_count_huge.bin', header() + u32(5) + b'\x00' + bytes(8) + guid() + u32(0xFFFFFFF0) + b'abc')
    write('bstr_count_huge.bin', header() + u32(5) + b'\x00' + bytes(8) + guid() + narrow('n') + narrow('w')
          + u32(0x80000000) + b'aaaa')
    variants()
    write('side_stream_cut.bin', tree(header() + u32(1) + b'\x00' + bytes(8) + guid() + narrow('n') + narrow('wide'),
                                      {'UnicodeStringStream': header()[:5]}))
    write_drawing_records()


if __name__ == '__main__':
    main()
