#!/usr/bin/env python3
"""Reads render_bench's JSON output (and, after it, the 64-bit OpenCV peer's, and with --base FILE
an earlier commit's render_bench) and prints the ratios: shipped / plain rendition, shipped /
pixman, each path against OpenCV 64-bit and i386, each path against the earlier commit, and the
stand-in's thread scaling, as Markdown tables for docs/performance.md. A benchmark found in several
files (rounds run in turn) counts with the median of its figures; --base may be given once a round."""
import json
import statistics
import sys


def print_table(head, rows):
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for row in rows:
        print("| " + " | ".join(row) + " |")


def read_rates(runs, prefix=""):
    figures = {}
    for run in runs:
        for b in run["benchmarks"]:
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name = b.get("run_name", b["name"]).replace("/real_time", "")
            # destination megapixels per second
            figures.setdefault(prefix + name, []).append(b["items_per_second"] / 1e6)
    return {name: statistics.median(v) for name, v in figures.items()}


def main():
    args = sys.argv[1:]
    base = []
    while "--base" in args:
        i = args.index("--base")
        base.append(args[i + 1])
        del args[i:i + 2]
    files = [open(f) for f in args] or [sys.stdin]
    runs = [json.load(f) for f in files]
    data = runs[0]
    rate = read_rates(runs)
    if base:
        rate.update(read_rates([json.load(open(f)) for f in base], "Base:"))

    cores = data["context"].get("num_cpus", 0)
    scenarios = []
    for name in rate:
        kind, _, rest = name.partition("/")
        if kind == "BM_Render" and rest not in scenarios:
            scenarios.append(rest)

    def ratio(a, b):
        return "%.2f" % (a / b) if a and b else "-"

    def cell(v):
        return "%.1f" % v if v else "-"

    def get(kind, s):
        return rate.get(kind + "/" + s)

    print("Destination Mpix/s, single thread unless stated; %d cores" % cores)
    print()
    head = ["scenario", "shipped", "plain", "shipped/plain", "pixman bilinear", "shipped/bilinear", "pixman box",
            "shipped/box"]
    rows = []
    for s in scenarios:
        r, p = get("BM_Render", s), get("BM_Reference", s)
        bl, bx = get("BM_PixmanBilinear", s), get("BM_PixmanBox", s)
        rows.append([s, cell(r), cell(p), ratio(r, p), cell(bl), ratio(r, bl), cell(bx), ratio(r, bx)])
    print_table(head, rows)

    print()
    paths = [("SSE2", "BM_RenderSse2"), ("AVX2", "BM_RenderAvx2"), ("AVX-512", "BM_RenderAvx512")]
    paths = [p for p in paths if any(get(p[1], s) for s in scenarios)]
    head = ["scenario", "shipped"] + [n for n, _ in paths] + ["OpenCV-64", "shipped/OpenCV-64"]
    head += ["%s/OpenCV-64" % n for n, _ in paths if n != "SSE2"]
    head += ["OpenCV i386", "SSE2/OpenCV i386"]
    rows = []
    for s in scenarios:
        r, cv64, cv32 = get("BM_Render", s), get("BM_OpenCv64WarpLinear", s), get("BM_OpenCvWarpLinear", s)
        row = [s, cell(r)] + [cell(get(k, s)) for _, k in paths] + [cell(cv64), ratio(r, cv64)]
        row += [ratio(get(k, s), cv64) for n, k in paths if n != "SSE2"]
        row += [cell(cv32), ratio(get("BM_RenderSse2", s), cv32)]
        rows.append(row)
    print_table(head, rows)

    print()
    print("Each path against the peers (and the earlier commit, with --base), ratios only:")
    print()
    head = ["scenario", "path", "/OpenCV-64", "/OpenCV i386", "/pixman bilinear"] + (["/before"] if base else [])
    rows = []
    for s in scenarios:
        for n, k in [("shipped", "BM_Render")] + paths:
            v = get(k, s)
            before = get("Base:" + k, s)
            if before is None and n == "AVX2":
                before = get("Base:BM_Render", s)
            row = [s, n, ratio(v, get("BM_OpenCv64WarpLinear", s)), ratio(v, get("BM_OpenCvWarpLinear", s)),
                   ratio(v, get("BM_PixmanBilinear", s))]
            rows.append(row + ([ratio(v, before)] if base else []))
    print_table(head, rows)
    shift, cv_copy = get("BM_Render", "rot0_shift"), get("BM_OpenCv64WarpLinear", "rot0_zoom100")
    if shift and cv_copy:
        print()
        print("rot0_shift shipped / OpenCV-64 rot0_zoom100: %.2f" % (shift / cv_copy))

    if base:
        print()
        print("Against the earlier commit's render_bench, same run (its shipped path is its best one):")
        print()
        # A path the earlier commit had no benchmark of is held to its shipped path, which was the
        # best it had (AVX2 where the processor has it, before AVX-512 was added).
        head = ["scenario", "shipped before", "shipped now", "now/before"]
        for n, k in paths:
            head += ["%s before" % n, "%s now" % n, "now/before"]
        rows = []
        for s in scenarios:
            row = [s, cell(get("Base:BM_Render", s)), cell(get("BM_Render", s)),
                   ratio(get("BM_Render", s), get("Base:BM_Render", s))]
            for n, k in paths:
                before = get("Base:" + k, s)
                if before is None and n == "AVX2":
                    before = get("Base:BM_Render", s)
                row += [cell(before), cell(get(k, s)), ratio(get(k, s), before)]
            rows.append(row)
        print_table(head, rows)

    for kind, title in (("BM_Threads", "whole PI_Work on the stand-in's threads"),):
        print()
        threads = sorted({int(n.rsplit("/", 1)[1]) for n in rate if n.startswith(kind + "/")})
        if not threads:
            continue
        head = ["scenario (%s)" % title] + ["%d thread%s" % (n, "" if n == 1 else "s") for n in threads]
        rows = []
        for s in scenarios:
            one = rate.get("%s/%s/1" % (kind, s))
            cells = [s]
            for n in threads:
                v = rate.get("%s/%s/%d" % (kind, s, n))
                cells.append("%.0f (x%.2f)" % (v, v / one) if v and one else "-")
            rows.append(cells)
        print_table(head, rows)


if __name__ == "__main__":
    main()
