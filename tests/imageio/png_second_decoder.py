#!/usr/bin/env python3
"""Decodes every NAME.png in a folder with Python's zlib and a few lines of PNG parsing, and
checks it against NAME.rgba (the straight RGBA pixels written). Independent of stb and of our
own checks: every chunk CRC, one zlib stream (Adler-32 included) over the joined IDATs, the
filters undone by the book. Large pairs are removed once checked, to spare the disk."""
import os
import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def unfilter(kind, row, prev, bpp):
    if kind == 0:
        return row
    out = bytearray(row)
    n = len(out)
    for i in range(n):
        a = out[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        pred = [0, a, b, (a + b) >> 1, paeth(a, b, c) if kind == 4 else 0][kind]
        out[i] = (out[i] + pred) & 255
    return bytes(out)


def decode(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
    pos, idat, header, seen_end = 8, [], None, False
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(kind + body) == crc, "CRC of %r" % kind
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            seen_end = True
            pos += 12 + length
            break
        pos += 12 + length
    assert seen_end and pos == len(data), "IEND last"
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and colour in (2, 6) and interlace == 0, header
    bpp = 4 if colour == 6 else 3
    d = zlib.decompressobj()
    raw = d.decompress(b"".join(idat)) + d.flush()
    assert d.eof and not d.unused_data, "one zlib stream, nothing after it"
    stride = width * bpp
    assert len(raw) == (stride + 1) * height, "filtered size"
    rows, prev = [], bytes(stride)
    for y in range(height):
        start = y * (stride + 1)
        prev = unfilter(raw[start], raw[start + 1:start + 1 + stride], prev, bpp)
        rows.append(prev)
    return width, height, bpp, b"".join(rows)


def main():
    folder = sys.argv[1]
    names = sorted(f[:-4] for f in os.listdir(folder) if f.endswith(".png"))
    assert names, "no cases in " + folder
    for name in names:
        png, rgba = (os.path.join(folder, name + ext) for ext in (".png", ".rgba"))
        with open(png, "rb") as f:
            width, height, bpp, pixels = decode(f.read())
        with open(rgba, "rb") as f:
            expected = f.read()
        assert len(expected) == width * height * 4, name
        if bpp == 3:
            assert expected[3::4] == b"\xff" * (width * height), name + ": opaque picture"
            expected = bytes(b for i, b in enumerate(expected) if i % 4 != 3) if len(expected) < 1 << 24 else None
            assert expected is not None, name + ": too large to repack"
        assert pixels == expected, name + ": pixels differ"
        print("ok", name)
        if os.path.getsize(rgba) > 16 << 20:
            os.remove(png)
            os.remove(rgba)


if __name__ == "__main__":
    main()
