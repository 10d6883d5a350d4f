#!/usr/bin/env python3
"""Reads render_bench's JSON output (and, after it, the 64-bit OpenCV peer's) and prints the
ratios: shipped / plain rendition, shipped / pixman, shipped / OpenCV 64-bit and i386, SSE2 /
OpenCV i386, and the stand-in's thread scaling, as Markdown tables for the README."""
import json
import sys


def print_table(head, rows):
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for row in rows:
        print("| " + " | ".join(row) + " |")


def main():
    files = [open(f) for f in sys.argv[1:]] or [sys.stdin]
    runs = [json.load(f) for f in files]
    data = runs[0]
    rate = {}
    for run in runs:
        for b in run["benchmarks"]:
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name = b.get("run_name", b["name"]).replace("/real_time", "")
            rate[name] = b["items_per_second"] / 1e6  # destination megapixels per second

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

    print("Destination Mpix/s, single thread unless stated; %d cores" % cores)
    print()
    head = ["scenario", "shipped", "SSE2 only", "plain", "shipped/plain", "pixman bilinear", "shipped/bilinear",
            "pixman box", "shipped/box"]
    rows = []
    for s in scenarios:
        r, p = rate.get("BM_Render/" + s), rate.get("BM_Reference/" + s)
        sse2 = rate.get("BM_RenderSse2/" + s)
        bl, bx = rate.get("BM_PixmanBilinear/" + s), rate.get("BM_PixmanBox/" + s)
        rows.append([s, cell(r), cell(sse2), cell(p), ratio(r, p), cell(bl), ratio(r, bl), cell(bx), ratio(r, bx)])
    print_table(head, rows)

    print()
    head = ["scenario", "shipped", "SSE2 only", "OpenCV-64", "shipped/OpenCV-64", "OpenCV i386", "shipped/OpenCV i386",
            "SSE2/OpenCV i386"]
    rows = []
    for s in scenarios:
        r, sse2 = rate.get("BM_Render/" + s), rate.get("BM_RenderSse2/" + s)
        cv64, cv32 = rate.get("BM_OpenCv64WarpLinear/" + s), rate.get("BM_OpenCvWarpLinear/" + s)
        rows.append([s, cell(r), cell(sse2), cell(cv64), ratio(r, cv64), cell(cv32), ratio(r, cv32), ratio(sse2, cv32)])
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
