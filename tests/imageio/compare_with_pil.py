#!/usr/bin/env python3
"""Decodes every picture in a folder with Python's PIL and checks it against NAME.WxH.premultiplied,
the RGBA pixels plughost read from it, premultiplied as plughost does: (c * a + 127) // 255.

Where PIL stops short of the PNG format, the few lines below finish its work: a grey or colour
picture's tRNS key (PIL reports it but does not apply it) and 16-bit grey, which it hands over
whole, rounded here as plughost rounds, round(v / 257). PIL cuts 16-bit colour to its high byte
rather than rounding, and premultiplied values then differ by more than one: those files are
reported as skipped here (their rounding has a test of its own)."""
import os
import sys

from PIL import Image


def main():
    folder = sys.argv[1]
    done = 0
    for name in sorted(os.listdir(folder)):
        if name.endswith(".premultiplied"):
            continue
        stem = name.rsplit(".", 1)[0]
        ours = [f for f in os.listdir(folder) if f.startswith(stem + ".") and f.endswith(".premultiplied")]
        assert len(ours) == 1, name + ": no pixels of ours"
        size = ours[0][len(stem) + 1:-len(".premultiplied")]
        width, height = (int(v) for v in size.split("x"))
        with open(os.path.join(folder, name), "rb") as f:
            head = f.read(26)
        depth, colour = (head[24], head[25]) if name.endswith(".png") else (8, None)
        if depth == 16 and colour != 0:
            print("skipped", name, "(PIL cuts 16-bit colour to 8 bits)")
            continue
        with Image.open(os.path.join(folder, name)) as im:
            assert im.size == (width, height), "%s: %s against our %s" % (name, im.size, size)
            key = im.info.get("transparency") if colour in (0, 2) else None
            if colour == 0:
                pixels = []
                for v in im.getdata():
                    raw = v if depth == 16 else v * ((1 << depth) - 1) // 255
                    g = (2 * v + 257) // 514 if depth == 16 else v
                    pixels.append((g, g, g, 0 if raw == key else 255))
            elif colour == 2 and depth == 8:
                pixels = [(r, g, b, 0 if (r, g, b) == key else 255) for r, g, b in im.convert("RGB").getdata()]
            else:
                pixels = list(im.convert("RGBA").getdata())
        tolerance = 0
        want = bytearray()
        for r, g, b, a in pixels:
            want += bytes(((r * a + 127) // 255, (g * a + 127) // 255, (b * a + 127) // 255, a))
        with open(os.path.join(folder, ours[0]), "rb") as f:
            got = f.read()
        if len(got) != len(want) or any(abs(x - y) > tolerance for x, y in zip(got, want)):
            first = next(i for i in range(len(got)) if abs(got[i] - want[i]) > tolerance) // 4
            raise SystemExit("%s: pixels differ, first at (%d, %d): ours %s, PIL %s" % (
                name, first % width, first // width, tuple(got[4 * first:4 * first + 4]), tuple(want[4 * first:4 * first + 4])))
        print("ok", name)
        done += 1
    assert done, "no files in " + folder


if __name__ == "__main__":
    main()
