"""Runs the 64-bit hosts' benchmarks (see bench/hosts64) and prints their ratios.

Every ratio comes from runs of the same round, one after another on the same pinned cores, in
an order that turns from round to round:
  ffmpeg, FRAMES frames of 1920 x 1080 RGBA read raw, -threads 1 -filter_threads 1, the time of a
  run with only format=rgba taken off each: our filter at angle 30, zoom 100 over ffmpeg's rotate
  with bilinear=1 on one core, and our filter on one core over all of CORES (its pool takes one
  thread per core it may use);
  Python on one core, a 1920 x 1080 array of random bytes at angle 30, zoom 100, threads=1:
  kelvorin.render(..., premultiplied=True) over render64_frame's render of the same bytes, and the
  call with the straight-alpha conversions over the premultiplied one.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 1920, 1080
ANGLE, ZOOM = 30, 100


def cpu_list(text):
    cpus = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus.extend(range(int(first), int(last or first) + 1))
    return sorted(set(cpus))


def wall(command, env=None):
    start = time.perf_counter()
    subprocess.run(command, check=True, env=env, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    build = sys.argv[1]
    cores = cpu_list(os.environ["CORES"]) if os.environ.get("CORES") else sorted(os.sched_getaffinity(0))
    rounds = int(os.environ.get("ROUNDS", "5"))
    frames = int(os.environ.get("FRAMES", "100"))
    one, every = str(cores[0]), ",".join(map(str, cores))
    work = tempfile.mkdtemp(prefix="kv-hosts64-")
    raw, frame = os.path.join(work, "in.raw"), os.path.join(work, "frame.rgba")
    env = dict(os.environ, FREI0R_PATH=os.path.join(build, "lib", "frei0r-1"),
               PYTHONPATH=os.path.join(build, "lib", "python"))
    try:
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                        f"testsrc2=s={WIDTH}x{HEIGHT}:r=25", "-frames:v", str(frames), "-f", "rawvideo",
                        "-pix_fmt", "rgba", raw], check=True)
        subprocess.run(["/usr/bin/python3", "-c",
                        "import numpy as np, sys; np.random.default_rng(1).integers(0, 256, "
                        f"({HEIGHT}, {WIDTH}, 4), dtype=np.uint8).tofile(sys.argv[1])", frame], check=True)

        def ffmpeg(cpus, graph):
            return wall(["taskset", "-c", cpus, "ffmpeg", "-v", "error", "-nostdin", "-filter_threads", "1",
                         "-threads", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", f"{WIDTH}x{HEIGHT}", "-i", raw,
                         "-threads", "1", "-vf", graph, "-f", "null", "-"], env)

        ours = f"format=rgba,frei0r=kelvorin:0|0|{ANGLE}|{ZOOM}"
        rotate = f"format=rgba,rotate={ANGLE}*PI/180:bilinear=1"
        python = ("import sys, time, statistics, numpy as np, kelvorin\n"
                  f"a = np.fromfile(sys.argv[1], np.uint8).reshape({HEIGHT}, {WIDTH}, 4)\n"
                  "def median(**kw):\n"
                  f"    kelvorin.render(a, angle={ANGLE}, zoom={ZOOM}, threads=1, **kw)\n"
                  "    t = []\n"
                  "    for _ in range(15):\n"
                  "        s = time.perf_counter()\n"
                  f"        kelvorin.render(a, angle={ANGLE}, zoom={ZOOM}, threads=1, **kw)\n"
                  "        t.append(time.perf_counter() - s)\n"
                  "    return statistics.median(t)\n"
                  "print(median(premultiplied=True), median())\n")
        speed, scaling, module, straight = [], [], [], []
        for r in range(rounds):
            # The order turns from round to round, so neither side of a ratio always runs first.
            base1 = ffmpeg(one, "format=rgba")
            if r % 2 == 0:
                ours1, rotate1 = ffmpeg(one, ours), ffmpeg(one, rotate)
            else:
                rotate1, ours1 = ffmpeg(one, rotate), ffmpeg(one, ours)
            ours1, rotate1 = ours1 - base1, rotate1 - base1
            oursn = ffmpeg(every, ours) - ffmpeg(every, "format=rgba")
            # C++, Python, Python, C++: a drift of the machine's speed weighs on both alike.
            cpp = premultiplied = converted = 0.0
            for side in ("cpp", "python", "python", "cpp"):
                if side == "cpp":
                    cpp += float(subprocess.run(
                        ["taskset", "-c", one, os.path.join(build, "bin", "render64_frame"), frame, str(WIDTH),
                         str(HEIGHT), str(ANGLE), str(ZOOM), "15"], check=True, capture_output=True, text=True).stdout)
                else:
                    p, c = map(float, subprocess.run(["taskset", "-c", one, "/usr/bin/python3", "-c", python, frame],
                                                     env=env, check=True, capture_output=True, text=True).stdout.split())
                    premultiplied += p
                    converted += c
            speed.append(ours1 / rotate1)
            scaling.append(ours1 / oursn)
            module.append(premultiplied / cpp)
            straight.append(converted / premultiplied)
            print(f"round {r + 1}: filter/rotate {speed[-1]:.3f}, speed-up on {len(cores)} cores {scaling[-1]:.2f}, "
                  f"python/C++ {module[-1]:.3f}, straight/premultiplied {straight[-1]:.3f}", flush=True)
    finally:
        for name in (raw, frame):
            if os.path.exists(name):
                os.remove(name)
        os.rmdir(work)

    def span(values):
        return f"{statistics.median(values):.3f} (from {min(values):.3f} to {max(values):.3f})"

    model = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
    model = next((line.split(":", 1)[1].strip() for line in model.splitlines() if line.startswith("Model name")), "?")
    print(f"{time.strftime('%Y-%m-%d')}, {model}, one core {one}, all cores {every}, {rounds} rounds")
    print(f"ffmpeg, one core: our filter takes {span(speed)} of rotate's time (goal 0.5 or less)")
    print(f"ffmpeg, our filter on {len(cores)} cores: speed-up {span(scaling)} over one core")
    print(f"Python premultiplied over the C++ render: {span(module)} (goal 1.15 or less)")
    print(f"Python straight alpha over premultiplied: {span(straight)}")


if __name__ == "__main__":
    main()
