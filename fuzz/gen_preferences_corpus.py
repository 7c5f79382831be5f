#!/usr/bin/env python3
"""Writes the seed corpus of the user-preferences fuzz target: registry values of one
application's preferences, well-formed and lying about their counts and types. Run from anywhere;
the files are committed."""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_corpus import header, narrow, tree, u32, wide_entry  # noqa: E402

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'preferences_load')
GROUP_A = struct.pack('<IHH', 0x0A0A0A0A, 0x1111, 0x2222) + bytes.fromhex('0102030405060708')
GROUP_B = struct.pack('<IHH', 0x0B0B0B0B, 0x3333, 0x4444) + bytes.fromhex('1112131415161718')
OBJECT = '{5E1B0E3C-6A52-4D1E-9C1A-0D6B2F7E9A01}'


def guid_be(g):
    d1, d2, d3 = struct.unpack('<IHH', g[:8])
    return struct.pack('>IHH', d1, d2, d3) + g[8:]


def value(groups, subs=None, be=False, cut=None):
    """groups: [(guid bytes, [(name, type, payload bytes, wide texts)])]; the wide texts go to the
    side stream in order (the name's, then a text value's)."""
    body = header(be=be) + u32(len(groups), be)
    side = header(be=be)
    for g, entries in groups:
        body += (guid_be(g) if be else g) + u32(len(entries), be)
        for name, kind, payload, wides in entries:
            body += narrow(name, be) + u32(kind, be) + payload
            side += wide_entry(name, be)
            for w in wides:
                side += wide_entry(w, be)
    if cut is not None:
        body = body[:cut]
    all_subs = {'UnicodeStringStream': side}
    all_subs.update(subs or {})
    return tree(body, all_subs, be)


def text(t, be=False):
    return narrow(t, be)


def good(be=False):
    e = '>' if be else '<'
    obj = tree(b'payload', {'inner': b'\x01\x02\x03'})
    groups = [
        (GROUP_A, [('count', 0, u32(42, be), []),
                   ('ratio', 1, struct.pack(e + 'd', 2.5), []),
                   ('title', 2, text('Gr\u00fc\u00dfe', be), ['Gr\u00fc\u00dfe \u4e2d'])]),
        (GROUP_B, [('blob', 3, text(OBJECT, be), [OBJECT])]),
    ]
    return value(groups, {OBJECT: obj}, be)


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


def main():
    os.makedirs(HERE, exist_ok=True)
    write('good.bin', good())
    write('foreign.bin', good(be=True))
    write('empty.bin', b'')
    write('header_only.bin', header())
    write('no_groups.bin', header() + u32(0))
    write('group_count_huge.bin', header() + u32(0xFFFFFFFF) + GROUP_A + u32(0))
    write('entry_count_huge.bin', header() + u32(1) + GROUP_A + u32(0x10000000) + narrow('x') + u32(0) + u32(1))
    good_bytes = value([(GROUP_A, [('count', 0, u32(42), []), ('ratio', 1, struct.pack('<d', 2.5), [])])])
    write('cut_in_entry.bin', value([(GROUP_A, [('count', 0, u32(42), []), ('ratio', 1, struct.pack('<d', 2.5), [])])],
                                    cut=13 + 4 + 16 + 4 + 9 + 4 + 2))
    write('unknown_type.bin', value([(GROUP_A, [('odd', 7, b'', []), ('count', 0, u32(42), [])])]))
    write('missing_substream.bin', value([(GROUP_B, [('blob', 3, text(OBJECT), [OBJECT])])]))
    write('duplicate_name.bin', value([(GROUP_A, [('count', 0, u32(1), []), ('count', 0, u32(2), [])])]))
    write('side_stream_missing.bin', header() + u32(1) + GROUP_A + u32(1) + narrow('count') + u32(0) + u32(42))
    write('directory_broken.bin', good_bytes[:-30] + good_bytes[-24:])


if __name__ == '__main__':
    main()
