#!/usr/bin/python3
"""The ground for what --compression's levels mean: pictures as users render them, turned by
plughost (`render --params "0 0 30 100"`) and moved by whole pixels (`"12 -8 0 100"`), their
filtered image data taken from plughost's own output and deflated again in 1 MiB bands, as the
writer does, at each zlib level with the default strategy and with Z_RLE. Prints each case's
size against the raw filtered bytes and its time against level 3's default strategy, measured
in turn in one run (the fastest of ROUNDS). With --base OLD_PLUGHOST it prints instead, for
each level, the sizes of this plughost's outputs and its render's wall time (one thread), against
the older plughost's, taken in turn. Usage:
png_strategies.py PLUGHOST ENCODE_BENCH [--base OLD_PLUGHOST] [--cpu N]"""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

import numpy as np
from PIL import Image, ImageDraw, ImageFont

ROUNDS = 3
BAND = 1 << 20


def smooth(n):
    y, x = np.mgrid[0:n, 0:n].astype(np.float32)
    p = np.stack([x / n * 255, y / n * 255, (x + y) / (2 * n) * 255], axis=-1)
    p[(x - n * 0.6) ** 2 + (y - n * 0.4) ** 2 < (n * 0.22) ** 2] = (230, 180, 40)
    p[(y > n * 0.75) & (y < n * 0.9)] = (20, 90, 160)
    p[(x > n * 0.1) & (x < n * 0.3) & (y > n * 0.1) & (y < n * 0.5)] = (250, 250, 250)
    return Image.fromarray(p.astype(np.uint8), "RGB")


def scenes(n=1024):
    # bench/scenes.h's picture, straight alpha: rings, a gradient, noise and cut-outs.
    y, x = np.mgrid[0:n, 0:n].astype(np.int64)
    seed = np.zeros(n * n, np.uint32)
    s = 12345
    for i in range(n * n):
        s = (s * 1664525 + 1013904223) & 0xFFFFFFFF
        seed[i] = s
    seed = seed.reshape(n, n)
    dx, dy = x - 400, y - 600
    hole = (((dx * dx + dy * dy) // 900) % 7 == 0) | ((x // 64 + y // 64) % 9 == 0)
    a = np.where(hole, 0, 128 + ((x + y) & 127))
    p = np.stack([x & 255, y & 255, seed >> 24, a], axis=-1)
    p[hole] = 0
    return Image.fromarray(p.astype(np.uint8), "RGBA")


def cartoon(n=1920, m=1080):
    # Flat colours with anti-aliased edges and text: drawn 4 x larger, then scaled down.
    big = Image.new("RGB", (n * 4, m * 4), (120, 190, 240))
    d = ImageDraw.Draw(big)
    d.rectangle([0, m * 3, n * 4, m * 4], fill=(90, 170, 60))
    d.ellipse([n * 2.6, m * 0.3, n * 3.2, m * 1.3], fill=(255, 220, 60), outline=(40, 30, 20), width=24)
    for i in range(6):
        x0 = 300 + i * 1200
        d.polygon([(x0, m * 3), (x0 + 500, m * 1.6 + i * 80), (x0 + 1000, m * 3)], fill=(200 - i * 20, 80, 60),
                  outline=(20, 20, 20))
        d.ellipse([x0 + 300, m * 3.2, x0 + 700, m * 3.6], fill=(240, 240, 240), outline=(20, 20, 20), width=16)
    font = ImageFont.load_default()
    text = Image.new("L", (400, 40), 0)
    ImageDraw.Draw(text).text((4, 4), "Kelvorin: scene 12, take 3", fill=255, font=font)
    text = text.resize((400 * 12, 40 * 12), Image.NEAREST)
    big.paste((20, 20, 60), (400, 300), text)
    return big.resize((n, m), Image.LANCZOS)


def photo(n=2048):
    # Photo-like: 1/f noise in each channel over a soft gradient, no two rows alike.
    rng = np.random.default_rng(7)
    fy = np.fft.fftfreq(n)[:, None]
    fx = np.fft.fftfreq(n)[None, :]
    f = np.sqrt(fx * fx + fy * fy)
    f[0, 0] = 1
    chans = []
    for c in range(3):
        spectrum = (rng.standard_normal((n, n)) + 1j * rng.standard_normal((n, n))) / f ** 1.1
        v = np.real(np.fft.ifft2(spectrum))
        v = (v - v.mean()) / v.std()
        chans.append(128 + 40 * v + rng.normal(0, 2, (n, n)))
    return Image.fromarray(np.clip(np.stack(chans, -1), 0, 255).astype(np.uint8), "RGB")


def texture(n=2048):
    # A 48 x 48 tile of noise repeated, and an ordered dither: where LZ77's matches should win.
    rng = np.random.default_rng(3)
    tile = rng.integers(0, 256, (48, 48, 3), dtype=np.uint8)
    p = np.tile(tile, (n // 48 + 1, n // 48 + 1, 1))[:n, :n]
    bayer = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]) / 16
    y, x = np.mgrid[0:n, 0:n]
    grad = (x + y) / (2 * n)
    dither = (grad > bayer[y % 4, x % 4]).astype(np.uint8) * 255
    p[n // 2:] = np.stack([dither, dither // 2, 255 - dither], -1)[n // 2:]
    return Image.fromarray(p, "RGB")


def idat(png):
    data = open(png, "rb").read()
    i, out = 8, []
    while i < len(data):
        size = int.from_bytes(data[i:i + 4], "big")
        if data[i + 4:i + 8] == b"IDAT":
            out.append(data[i + 8:i + 8 + size])
        i += 12 + size
    return zlib.decompress(b"".join(out))


def deflate(raw, level, strategy):
    out = 0
    for at in range(0, len(raw), BAND):
        z = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
        out += len(z.compress(raw[at:at + BAND])) + len(z.flush(zlib.Z_FULL_FLUSH))
    return out


def main():
    plughost, encode_bench = sys.argv[1], sys.argv[2]
    options = dict(zip(sys.argv[3::2], sys.argv[4::2]))
    if "--cpu" in options:
        os.sched_setaffinity(0, {int(options["--cpu"])})
    work = tempfile.mkdtemp()
    atexit.register(shutil.rmtree, work, True)
    sources = {}
    subprocess.run([encode_bench, "--write-noisy", f"{work}/noisy.png"], check=True)
    sources["noisy 4096"] = f"{work}/noisy.png"
    subprocess.run([plughost, "testcard", f"{work}/card.png", "--size", "1920x1080"], check=True)
    sources["test card 1920x1080"] = f"{work}/card.png"
    for name, make in [("bench scene 1024", scenes), ("smooth gradients 4096", lambda: smooth(4096)),
                       ("cartoon 1920x1080", cartoon), ("photo-like 2048", photo), ("texture+dither 2048", texture)]:
        path = f"{work}/{name.split()[0]}.png"
        make().save(path)
        sources[name] = path
    if "--base" in options:
        return against_base(plughost, options["--base"], sources, work)
    cases = [(level, zlib.Z_DEFAULT_STRATEGY) for level in range(1, 10)] + [(level, zlib.Z_RLE) for level in (1, 3, 9)]
    print("| picture | move | raw MB | " + " | ".join(f"{'rle' if s else 'lz'}{l}" for l, s in cases) + " |")
    print("|---|---|---|" + "---|" * len(cases))
    for name, path in sources.items():
        for move in ("0 0 30 100", "12 -8 0 100"):
            out = f"{work}/out.png"
            subprocess.run([plughost, "render", path, out, "--params", move, "--quiet"], check=True)
            raw = idat(out)
            sizes, times = {}, {c: [] for c in cases}
            for _ in range(ROUNDS):
                for c in cases:
                    t = time.perf_counter()
                    sizes[c] = deflate(raw, *c)
                    times[c].append(time.perf_counter() - t)
            ref = min(times[(3, 0)])
            cells = [f"{sizes[c] / len(raw):.3f} {min(times[c]) / ref:.2f}x" for c in cases]
            print(f"| {name} | {move.split()[2]} deg, ({move.split()[0]}, {move.split()[1]}) | {len(raw) / 1e6:.1f} | "
                  + " | ".join(cells) + " |", flush=True)


def wall(command):
    t = time.perf_counter()
    subprocess.run(command, check=True)
    return time.perf_counter() - t


def against_base(plughost, base, sources, work):
    levels = (1, 3, 6, 9)
    print("| picture | move | " + " | ".join(f"level {l}: size, time" for l in levels) + " |")
    print("|---|---|" + "---|" * len(levels))
    for name, path in sources.items():
        for move in ("0 0 30 100", "12 -8 0 100"):
            cells = []
            for level in levels:
                runs = {}
                for _ in range(ROUNDS):
                    for who, program in (("new", plughost), ("old", base)):
                        out = f"{work}/{who}.png"
                        runs.setdefault(who, []).append(wall([program, "render", path, out, "--params", move, "--quiet",
                                                              "--threads", "1", "--compression", str(level)]))
                new, old = os.path.getsize(f"{work}/new.png"), os.path.getsize(f"{work}/old.png")
                cells.append(f"{new / old:.3f}, {min(runs['new']) / min(runs['old']):.2f}")
            print(f"| {name} | {move.split()[2]} deg | " + " | ".join(cells) + " |", flush=True)


main()
