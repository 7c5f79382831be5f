#!/usr/bin/env python3
"""Writes the seed corpus of the structured-storage fuzz target (the byte format of
Platform/src/storage2/format.h): good trees, and images that lie about their sizes."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'storage_open')


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def storage(elements, clsid=bytes(16), bits=0):
    return clsid + u32(bits) + u32(len(elements)) + b''.join(elements)


def name(text, kind):
    units = text.encode('utf-16-le')
    return bytes([kind, len(units) // 2]) + units


def stream(text, data):
    return name(text, 2) + u32(len(data)) + data


def sub(text, body):
    return name(text, 1) + body


def image(body, size=None):
    return b'TQSTOR01' + u32(len(body) if size is None else size) + body


def write(file, data):
    with open(os.path.join(HERE, file), 'wb') as f:
        f.write(data)


def main():
    os.makedirs(HERE, exist_ok=True)
    good = storage([stream('Contents', b'payload'), sub('Sub', storage([stream('Inner', b'x' * 40)]))],
                   clsid=bytes(range(16)), bits=5)
    write('good.bin', image(good))
    write('empty_root.bin', image(storage([])))
    write('empty.bin', b'')
    write('foreign.bin', b'not a storage at all')
    write('cut.bin', image(good)[:-9])
    write('body_beyond.bin', image(storage([]), size=1000))
    write('count_huge.bin', image(storage([]) [:-4] + u32(0xFFFFFFFF)))
    write('stream_beyond.bin', image(storage([]) [:-4] + u32(1) + name('A', 2) + u32(0x7FFFFFFF)))
    write('duplicate.bin', image(storage([stream('a', b'1'), stream('A', b'2')])))
    deep = storage([])
    for _ in range(40):
        deep = storage([sub('d', deep)])
    write('too_deep.bin', image(deep))


if __name__ == '__main__':
    main()
