#!/usr/bin/env python3
"""Reads encode_bench's JSON output and prints, per picture, each encoder's speed and size as
ratios against stb_image_write in the same run (medians of the repetitions), then what each
--compression level costs."""
import json
import sys


def main():
    data = json.load(open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin)
    time, size = {}, {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b.get("run_name", b["name"]).replace("/real_time", "")
        time[name], size[name] = b["real_time"], b["bytes"]
    print("PNG encoding of 4096 x 4096 pictures, %d cores; speed-up and size against stb_image_write"
          % data["context"].get("num_cpus", 0))
    print()
    print("| picture | stb ms | stb MB | one thread: speed-up | size | all threads: speed-up | size |")
    print("|---|---|---|---|---|---|---|")
    for pic in ("noisy", "testcard", "sparse"):
        base = "BM_EncodePng/stb/" + pic
        if base not in time:
            continue
        row = [pic, "%.0f" % time[base], "%.1f" % (size[base] / 1e6)]
        for enc in ("zlib_1", "zlib_all"):
            name = "BM_EncodePng/%s/%s" % (enc, pic)
            row += ["%.2f x" % (time[base] / time[name]), "%.2f" % (size[name] / size[base])] if name in time else ["-", "-"]
        print("| " + " | ".join(row) + " |")
    for pic in ("noisy", "testcard"):
        levels = [l for l in range(10) if "BM_EncodePngLevel/%d/%s" % (l, pic) in time]
        if not levels:
            continue
        print()
        print("--compression on one thread, %s: time and size against level 3 (the default)" % pic)
        print()
        print("| level | ms | MB | time / level 3 | size / level 3 |")
        print("|---|---|---|---|---|")
        ref = "BM_EncodePngLevel/3/" + pic
        for l in levels:
            n = "BM_EncodePngLevel/%d/%s" % (l, pic)
            print("| %d | %.0f | %.2f | %.2f | %.3f |" % (l, time[n], size[n] / 1e6, time[n] / time[ref], size[n] / size[ref]))


if __name__ == "__main__":
    main()
