"""The preview page in headless Chromium: sliders, typed values and arrow keys drive the real
module, the canvas holds the very pixels `plughost render` writes for the line shown, the
copied line and the animate command line are the ones that make those pictures, undo and reset
go back, and a change shows within the time budget for a 1920 x 1080 source.

usage: browser_test.py PLUGHOST SCRATCH [--runner wine] [--budget-ms 50]
The page's screenshot and the measured times are left in SCRATCH."""
import argparse
import base64
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from preview_support import Preview, first_difference, premultiplied, premultiplied_raw  # noqa: E402

WIDTH, HEIGHT = 1920, 1080
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def run(runner, plughost, args, cwd):
    r = subprocess.run(runner + [plughost] + args, cwd=cwd, capture_output=True)
    if r.returncode != 0:
        raise RuntimeError("plughost %s: %s" % (" ".join(args), r.stderr.decode("utf-8", "replace")))
    return r


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/lib/chromium/chromium"
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,960",
              "--disable-dev-shm-usage", "--no-first-run"):
        options.add_argument(a)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


class Page:
    def __init__(self, driver):
        self.d = driver
        # Long enough for any change on a busy machine: only a page that never shows it waits it out.
        self.wait = WebDriverWait(driver, 120, poll_frequency=0.005)

    def js(self, script, *args):
        return self.d.execute_script(script, *args)

    def el(self, id_):
        return self.d.find_element(By.ID, id_)

    def line(self):
        return self.el("line").text

    def shown(self):
        return self.js("return window.kvPreview.shown")

    def samples(self):
        return self.js("return window.kvPreview.samples.length")

    def settle(self, before=None):
        """Waits until the canvas shows the line the page shows and no render is on its way."""
        try:
            self.wait.until(lambda d: self.shown() != "" and self.shown() == self.line() and
                            (before is None or self.samples() > before))
        except TimeoutException:
            raise RuntimeError("the page never showed '%s' (shows '%s'; errors %s)" %
                               (self.line(), self.shown(), self.js("return window.kvPreview.errors")))
        return self.line()

    def canvas_premultiplied(self):
        url = self.js("return document.getElementById('picture').toDataURL('image/png')")
        return premultiplied(base64.b64decode(url.split(",", 1)[1]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("plughost")
    ap.add_argument("scratch")
    ap.add_argument("--runner", default="")
    ap.add_argument("--budget-ms", type=float, default=50.0)
    ap.add_argument("--screenshot", default="")
    a = ap.parse_args()
    runner = a.runner.split() if a.runner else []
    scratch = os.path.abspath(a.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    plughost = os.path.abspath(a.plughost)

    run(runner, plughost, ["testcard", "card.png", "--size", "%dx%d" % (WIDTH, HEIGHT)], scratch)
    preview = Preview(runner, plughost, ["card.png"], cwd=scratch)
    driver = None
    try:
        driver = browser()
        page = Page(driver)
        driver.get(preview.url)
        page.settle()
        check(page.line() == "0 0 0 100", "the page starts with the plug-in's defaults: " + page.line())

        def same_as_render(what):
            line = page.settle()
            got = page.canvas_premultiplied()
            run(runner, plughost, ["render", "card.png", "want.png", "--params", line], scratch)
            with open(os.path.join(scratch, "want.png"), "rb") as f:
                want = premultiplied(f.read())
            diff = first_difference(got, want, WIDTH)
            check(diff is None, "%s: the canvas holds render's pixels for \"%s\"%s" %
                  (what, line, "" if diff is None else " (" + diff + ")"))
            return line

        # Typed values: each keystroke renders; the field's text is the value.
        for key, value in (("angle", "30"), ("zoom", "140")):
            field = page.el("n-" + key)
            field.click()
            field.send_keys(Keys.CONTROL, "a")
            field.send_keys(value)
            field.send_keys(Keys.TAB)
        check(page.settle() == "0 0 30 140", "typed angle and zoom make the line: " + page.line())
        # A comma is refused with the words the command line warns with, and the line keeps what
        # the plug-in reads of it, not the 15 a number field makes of "1,5".
        cli = run(runner, plughost, ["render", "card.png", "want.png", "--params", "0 0 30 1,5"], scratch)
        said = cli.stderr.decode("utf-8").strip()
        read_as, hint = said.split('reading the line as "', 1)[1].split('" (', 1)
        field = page.el("n-zoom")
        field.click()
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys("1,5")
        warning = page.el("field-warning").text
        check("bad" in field.get_attribute("class") and page.settle() == read_as and
              warning == '"1,5": the plug-in would read 1 and ignore ",5" (' + hint,
              "a comma in a field is refused as the command line warns of it: %r, line %s" % (warning, page.line()))
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys("140")
        field.send_keys(Keys.TAB)
        check(page.el("field-warning").text == "" and "bad" not in field.get_attribute("class"),
              "a number again takes the warning away")
        # A slider dragged with the mouse.
        slider = page.el("s-ox")
        ActionChains(driver).click_and_hold(slider).move_by_offset(40, 0).release().perform()
        dragged = page.settle()
        check(dragged.split()[0] not in ("0", "") and dragged.endswith(" 0 30 140"),
              "dragging the offset x slider moves offset x only: " + dragged)
        # Arrow keys on the focused field: +1 pixel, Shift ten.
        field = page.el("n-oy")
        field.click()
        field.send_keys(Keys.ARROW_DOWN)
        field.send_keys(Keys.SHIFT, Keys.ARROW_DOWN)
        check(page.settle().split()[1] == "-11", "arrow keys nudge offset y by 1 and, with Shift, by 10")
        same_as_render("after slider, typing and keys")

        # The copied line is the shown one; the clipboard holds it where the browser lets us read it.
        driver.execute_cdp_cmd("Browser.grantPermissions", {
            "origin": "http://127.0.0.1:%d" % preview.port,
            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        page.el("copy-line").click()
        page.wait.until(lambda d: page.js("return window.kvPreview.copied") != "")
        copied = page.js("return window.kvPreview.copied")
        clip = driver.execute_async_script(
            "const done = arguments[0]; navigator.clipboard.readText().then(done, () => done(null));")
        check(copied == page.line() and clip == copied, "Copy line puts \"%s\" on the clipboard (read back %r)" %
              (copied, clip))
        check(page.el("render-command").text == 'plughost render card.png out.png --params "%s"' % copied,
              "the render command line carries the copied line: " + page.el("render-command").text)

        # Undo takes back the last change, reset goes to the defaults, undo takes reset back.
        before_nudge = page.line()
        page.el("n-angle").click()
        page.el("n-angle").send_keys(Keys.ARROW_UP)
        nudged = page.settle()
        check(nudged.split()[2] == "30.1", "an arrow key nudges the angle by 0.1: " + nudged)
        page.el("undo").click()
        check(page.settle() == before_nudge, "undo goes back to " + before_nudge + ": " + page.line())
        page.el("reset").click()
        check(page.settle() == "0 0 0 100", "reset shows 0 0 0 100: " + page.line())
        same_as_render("after reset")
        page.el("undo").click()
        check(page.settle() == before_nudge, "undo after reset gives back " + before_nudge + ": " + page.line())

        # Key frames, their animate command line and the frames the page plays.
        page.el("set-from").click()
        for key, value in (("ox", "-40"), ("oy", "30"), ("angle", "180"), ("zoom", "35")):
            f = page.el("n-" + key)
            f.click()
            f.send_keys(Keys.CONTROL, "a")
            f.send_keys(value)
        page.el("set-to").click()
        frames = page.el("frames")
        frames.click()
        frames.send_keys(Keys.CONTROL, "a")
        frames.send_keys("5")
        command = page.el("animate-command").text
        # Quoted for the shells of the system the program runs on: the Windows build's for cmd.exe
        # and PowerShell.
        quote = '"' if runner else "'"
        want_command = ("plughost animate card.png --from \"%s\" --to \"-40 30 180 35\" --frames 5 "
                        "--out %sframes/frame_%%04d.png%s" % (before_nudge, quote, quote))
        check(command == want_command, "the animate command line: " + command)
        page.el("copy-animate").click()
        page.wait.until(lambda d: page.js("return window.kvPreview.copied") == command)
        os.makedirs(os.path.join(scratch, "frames"), exist_ok=True)
        run(runner, plughost, shlex.split(command)[1:], scratch)
        # The key frames' own renders done first, so that none of them overtakes a frame played.
        page.settle()
        page.el("play").click()
        page.wait.until(lambda d: len(page.js("return window.kvPreview.frames")) == 5 and
                        page.el("play").text == "Play")
        played = page.js("return window.kvPreview.frames")
        check(played[0] == before_nudge and played[4] == "-40 30 180 35",
              "the page plays from the first key frame to the second: %s" % played)
        # Each played frame's numbers render as animate's frame of the same number.
        for i, line in enumerate(played):
            ox, oy, angle, zoom = line.split()
            q = "ox=%s&oy=%s&angle=%s&zoom=%s" % (ox, oy, angle, zoom)
            with urllib.request.urlopen(preview.url + "render?" + q, timeout=120) as r:
                got = premultiplied_raw(r.read(), WIDTH, HEIGHT)
            with open(os.path.join(scratch, "frames", "frame_%04d.png" % (i + 1)), "rb") as f:
                want = premultiplied(f.read())
            diff = first_difference(got, want, WIDTH)
            check(diff is None, "played frame %d (%s) is animate's frame_%04d.png%s" %
                  (i + 1, line, i + 1, "" if diff is None else " (" + diff + ")"))
        shown_last = page.canvas_premultiplied()
        with open(os.path.join(scratch, "frames", "frame_0005.png"), "rb") as f:
            check(shown_last == premultiplied(f.read()), "the canvas ends on animate's last frame")
        # A played frame overtaken by a render the fields asked for is asked again, not an error.
        page.js("""const real = window.fetch; let first = true;
            window.fetch = (url, options) => {
              if (first && String(url).includes('render?')) {
                first = false;
                return Promise.resolve(new Response('overtaken by a newer render', { status: 409 }));
              }
              return real(url, options);
            };""")
        page.el("play").click()
        page.wait.until(lambda d: page.el("play").text == "Play")
        played = page.js("return window.kvPreview.frames")
        check(len(played) == 5, "a frame overtaken while playing is asked again: played %s" % played)

        # Time from a change to the new picture, one change at a time (arrow keys on the angle).
        page.el("reset").click()
        page.settle()
        field = page.el("n-angle")
        field.click()
        start = page.samples()
        changes = 40
        for _ in range(changes):
            before = page.samples()
            field.send_keys(Keys.ARROW_UP)
            page.settle(before)
        samples = driver.execute_script("return window.kvPreview.samples.slice(arguments[0])", start)
        drawn = [s["drawn"] for s in samples]
        painted = [s["painted"] for s in samples]
        figures = ("%d changes of a %dx%d render: drawn median %.1f ms, 90th %.1f, max %.1f; "
                   "next frame median %.1f ms, 90th %.1f, max %.1f" %
                   (len(samples), WIDTH, HEIGHT, statistics.median(drawn), sorted(drawn)[int(len(drawn) * 0.9)],
                    max(drawn), statistics.median(painted), sorted(painted)[int(len(painted) * 0.9)], max(painted)))
        with open(os.path.join(scratch, "timings.txt"), "w") as f:
            f.write(figures + "\n")
        print("      " + figures)
        if a.budget_ms > 0:
            check(statistics.median(drawn) <= a.budget_ms,
                  "a change shows within %.0f ms (median of %d)" % (a.budget_ms, len(samples)))
        same_as_render("after %d nudges" % changes)

        # Overtaken changes are dropped: a burst of key presses renders far fewer pictures.
        before = page.samples()
        for _ in range(30):
            field.send_keys(Keys.ARROW_UP)
        page.settle(before)
        page.wait.until(lambda d: page.js("return window.kvPreview.shown") == page.line())
        rendered = page.samples() - before
        check(page.line().split()[2] == "7", "30 more nudges reach angle 7: " + page.line())
        print("      30 quick nudges showed %d pictures" % rendered)
        same_as_render("after a burst of nudges")

        # The picture of docs/preview.md.
        for key, value in (("ox", "12"), ("oy", "-8"), ("angle", "30"), ("zoom", "140")):
            f = page.el("n-" + key)
            f.click()
            f.send_keys(Keys.CONTROL, "a")
            f.send_keys(value)
        page.el("n-zoom").send_keys(Keys.TAB)
        page.settle()
        # One change on its own, so the status line tells the time of a single change.
        for key in (Keys.ARROW_UP, Keys.ARROW_DOWN):
            before = page.samples()
            page.el("n-zoom").send_keys(key)
            page.settle(before)
        page.js("document.activeElement.blur(); document.querySelector('aside').scrollTop = 0;")
        shot = os.path.join(scratch, "preview.png")
        driver.save_screenshot(shot)
        if a.screenshot:
            shutil.copyfile(shot, a.screenshot)
        check(os.path.getsize(shot) > 10000, "screenshot kept in " + shot)

        # A page loaded again (or a second tab) is served like the first.
        driver.refresh()
        check(page.settle() == "0 0 0 100", "after a reload the page renders again: " + page.line())
        same_as_render("after a reload")
    finally:
        if driver is not None:
            driver.quit()
        err = preview.stop()
        if err.strip():
            print("preview's standard error:\n" + err)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
