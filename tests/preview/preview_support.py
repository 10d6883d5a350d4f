"""What the preview tests share: starting `plughost preview`, reading its address, pictures."""
import io
import os
import re
import signal
import subprocess
import time

from PIL import Image

ADDRESS = re.compile(r"http://127\.0\.0\.1:(\d+)/([0-9a-f]{32})/")


class Preview:
    """A running `plughost preview`; runner is e.g. ["wine"] for the Windows build."""

    def __init__(self, runner, plughost, args, cwd=None):
        self.proc = subprocess.Popen(runner + [plughost, "preview"] + args, cwd=cwd,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     start_new_session=True)
        self.banner = ""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            line = self.proc.stdout.readline().decode("utf-8", "replace")
            if not line:
                raise RuntimeError("preview ended before printing its address: "
                                   + self.proc.stderr.read().decode("utf-8", "replace"))
            self.banner += line.replace("\r", "")
            m = ADDRESS.search(line)
            if m:
                self.url, self.port, self.token = m.group(0), int(m.group(1)), m.group(2)
                # The rest of the banner, so the pipe never fills.
                self.banner += self.proc.stdout.readline().decode("utf-8", "replace").replace("\r", "")
                return
        raise RuntimeError("no address printed")

    def rss_kib(self):
        """Resident memory of the process, or None where /proc does not tell."""
        try:
            with open("/proc/%d/status" % self.proc.pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        err = self.proc.stderr.read().decode("utf-8", "replace")
        self.proc.stdout.close()
        self.proc.stderr.close()
        return err


def premultiplied(png_or_image):
    """A picture's pixels premultiplied, rounded to nearest: what the host buffer and the
    browser's canvas both hold, whatever either does when it gives straight alpha back."""
    image = png_or_image if isinstance(png_or_image, Image.Image) else Image.open(io.BytesIO(png_or_image))
    return image.convert("RGBA").convert("RGBa").tobytes()


def premultiplied_raw(rgba, width, height):
    return Image.frombytes("RGBA", (width, height), rgba).convert("RGBa").tobytes()


def first_difference(a, b, width):
    for i in range(0, min(len(a), len(b)), 4):
        if a[i:i + 4] != b[i:i + 4]:
            p = i // 4
            return "pixel (%d, %d): %s, expected %s" % (p % width, p // width, tuple(a[i:i + 4]), tuple(b[i:i + 4]))
    return "sizes %d and %d" % (len(a), len(b)) if len(a) != len(b) else None
