"""How the preview's page should get its pixels, measured in one browser run (a benchmark, run by
hand, not a test): raw RGBA fetched from the running preview and put into the canvas, against
the same render as PNG (written by `plughost render` at compression 0 and 1) decoded by the
browser and drawn, the PNG bytes already in the page. Medians of ROUNDS each; ratios against raw.

usage: transfer_bench.py PLUGHOST SCRATCH [--runner wine] [--rounds 15]"""
import argparse
import base64
import os
import shutil
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from preview_support import Preview  # noqa: E402
from browser_test import browser  # noqa: E402

WIDTH, HEIGHT = 1920, 1080
LINE = ("12", "-8", "30", "140")

RAW = """
const [rounds, done] = arguments;
(async () => {
  const ctx = document.getElementById('picture').getContext('2d');
  const times = [];
  for (let i = 0; i < rounds; ++i) {
    const t0 = performance.now();
    const r = await fetch('render?ox=12&oy=-8&angle=30&zoom=140', { cache: 'no-store' });
    const b = await r.arrayBuffer();
    ctx.putImageData(new ImageData(new Uint8ClampedArray(b), %d, %d), 0, 0);
    ctx.getImageData(0, 0, 1, 1);  // the put has happened
    times.push(performance.now() - t0);
  }
  done(times);
})();
""" % (WIDTH, HEIGHT)

PNG = """
const [b64, rounds, done] = arguments;
(async () => {
  const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const ctx = document.getElementById('picture').getContext('2d');
  const times = [];
  for (let i = 0; i < rounds; ++i) {
    const t0 = performance.now();
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                           { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    ctx.clearRect(0, 0, bitmap.width, bitmap.height);
    ctx.drawImage(bitmap, 0, 0);
    ctx.getImageData(0, 0, 1, 1);
    times.push(performance.now() - t0);
  }
  done(times);
})();
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("plughost")
    ap.add_argument("scratch")
    ap.add_argument("--runner", default="")
    ap.add_argument("--rounds", type=int, default=15)
    a = ap.parse_args()
    runner = a.runner.split() if a.runner else []
    scratch = os.path.abspath(a.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    plughost = os.path.abspath(a.plughost)
    subprocess.run(runner + [plughost, "testcard", "card.png", "--size", "%dx%d" % (WIDTH, HEIGHT)],
                   cwd=scratch, check=True)
    pngs = {}
    for level in (0, 1):
        name = "level%d.png" % level
        subprocess.run(runner + [plughost, "render", "card.png", name, "--params", " ".join(LINE),
                                 "--compression", str(level)], cwd=scratch, check=True)
        with open(os.path.join(scratch, name), "rb") as f:
            pngs[level] = f.read()
    preview = Preview(runner, plughost, ["card.png"], cwd=scratch)
    driver = browser()
    try:
        driver.set_script_timeout(300)
        driver.get(preview.url)
        raw = statistics.median(driver.execute_async_script(RAW, a.rounds))
        print("raw RGBA, fetched and put:       %7.1f ms  (x1.00, %d bytes)" % (raw, WIDTH * HEIGHT * 4))
        for level, data in pngs.items():
            t = statistics.median(driver.execute_async_script(PNG, base64.b64encode(data).decode(), a.rounds))
            print("PNG level %d, decoded and drawn:  %7.1f ms  (x%.2f of raw, %d bytes, not counting its"
                  " transfer)" % (level, t, t / raw, len(data)))
    finally:
        driver.quit()
        preview.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
