#!/usr/bin/env python3
"""Reads render_bench's JSON output and prints the ratios: shipped / plain rendition, shipped /
pixman, and the stand-in's thread scaling, followed by a Markdown table for the README."""
import json
import sys


def main():
    data = json.load(open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin)
    rate = {}
    for b in data["benchmarks"]:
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

    print("Destination Mpix/s, single thread unless stated; %d cores" % cores)
    print()
    head = ["scenario", "shipped", "SSE2 only", "plain", "shipped/plain", "pixman bilinear", "shipped/bilinear",
            "pixman box", "shipped/box"]
    rows = []
    for s in scenarios:
        r, p = rate.get("BM_Render/" + s), rate.get("BM_Reference/" + s)
        sse2 = rate.get("BM_RenderSse2/" + s)
        bl, bx = rate.get("BM_PixmanBilinear/" + s), rate.get("BM_PixmanBox/" + s)
        rows.append([s, "%.1f" % r, "%.1f" % sse2 if sse2 else "-", "%.1f" % p if p else "-", ratio(r, p), "%.1f" % bl if bl else "-",
                     ratio(r, bl), "%.1f" % bx if bx else "-", ratio(r, bx)])
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for row in rows:
        print("| " + " | ".join(row) + " |")

    for kind, title in (("BM_Threads", "whole PI_Work on the stand-in's threads"),):
        print()
        threads = sorted({int(n.rsplit("/", 1)[1]) for n in rate if n.startswith(kind + "/")})
        if not threads:
            continue
        head = ["scenario (%s)" % title] + ["%d thread%s" % (n, "" if n == 1 else "s") for n in threads]
        print("| " + " | ".join(head) + " |")
        print("|" + "---|" * len(head))
        for s in scenarios:
            one = rate.get("%s/%s/1" % (kind, s))
            cells = [s]
            for n in threads:
                v = rate.get("%s/%s/%d" % (kind, s, n))
                cells.append("%.0f (x%.2f)" % (v, v / one) if v and one else "-")
            print("| " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
