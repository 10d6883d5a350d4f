#!/usr/bin/env python3
"""animate piped into ffmpeg: raw RGBA frames (--stream rgba) against PNG pictures (the default).

    bench/stream_ffmpeg.py [PLUGHOST] [--frames 100] [--size 1920x1080] [--rounds 3] [--cores 0-5]

Renders the frames of one move of the test card into ffmpeg, which encodes them with libx264
and as ProRes 4444 with alpha, and times the whole pipe (plughost and ffmpeg), both streams in
each round, one after the other, on the same pinned cores. Prints each pipe's median and the
ratio PNG stream / raw stream per encoder: the time the PNG encode and decode cost.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ENCODERS = {
    "libx264": ["-c:v", "libx264", "-preset", "medium", "-pix_fmt", "yuv420p"],
    "prores4444": ["-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le"],
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("plughost", nargs="?", default=os.path.join(here, "..", "build", "linux32", "bin", "plughost"))
    ap.add_argument("--frames", type=int, default=100)
    ap.add_argument("--size", default="1920x1080")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--cores", default="0-5")
    a = ap.parse_args()
    pin = ["taskset", "-c", a.cores]
    work = tempfile.mkdtemp(prefix="stream_ffmpeg_")
    card = os.path.join(work, "card.png")
    subprocess.run([a.plughost, "testcard", card, "--size", a.size], check=True)
    move = ["animate", card, "--from", "0 0 0 100", "--to", "40 -30 90 80", "--frames", str(a.frames), "--out", "-",
            "--quiet"]
    w, h = a.size.split("x")
    inputs = {
        "png": ([], ["-f", "image2pipe", "-c:v", "png", "-framerate", "25"]),
        "rgba": (["--stream", "rgba"], ["-f", "rawvideo", "-pix_fmt", "rgba", "-s", "%sx%s" % (w, h), "-r", "25"]),
    }
    times = {(e, s): [] for e in ENCODERS for s in inputs}
    for _ in range(a.rounds):
        for encoder, codec in ENCODERS.items():
            out = os.path.join(work, "out_%s.mov" % encoder)
            for stream, (extra, reads) in inputs.items():
                start = time.perf_counter()
                producer = subprocess.Popen(pin + [a.plughost] + move + extra, stdout=subprocess.PIPE)
                consumer = subprocess.run(pin + ["ffmpeg", "-v", "error", "-nostdin", "-y"] + reads +
                                          ["-i", "-"] + codec + [out], stdin=producer.stdout)
                producer.stdout.close()
                if producer.wait() != 0 or consumer.returncode != 0:
                    sys.exit("stream_ffmpeg: the %s pipe into %s failed" % (stream, encoder))
                times[(encoder, stream)].append(time.perf_counter() - start)
    print("%d frames of %s on cores %s, %d rounds (median seconds)" % (a.frames, a.size, a.cores, a.rounds))
    for encoder in ENCODERS:
        png = statistics.median(times[(encoder, "png")])
        raw = statistics.median(times[(encoder, "rgba")])
        print("%-11s png stream %6.2f s  rgba stream %6.2f s  png / rgba %.2f" % (encoder, png, raw, png / raw))


if __name__ == "__main__":
    main()
