"""animate's stream and animated PNG through real decoders, and resumed runs.

    animation_outputs_test.py PLUGHOST WORK_DIR [--runner WINE] [--no-signals]

ffmpeg decodes the PNG stream (image2pipe) and the APNG into raw RGBA, which must be the frames
of the numbered-file run, pixel for pixel; the APNG's chunks are walked here with zlib: every
CRC, the sequence numbers, the control chunks, each frame's data. Runs stopped by SIGINT and
SIGKILL and started again with --skip-existing must leave the files of one whole run.
"""
import argparse
import glob
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def raw_frames(args):
    """ffmpeg's decoding as raw RGBA, every frame as it comes (no frame rate conversion)."""
    r = run(["ffmpeg", "-v", "error", "-nostdin"] + args + ["-fps_mode", "passthrough", "-f", "rawvideo",
                                                           "-pix_fmt", "rgba", "-"])
    if r.returncode != 0:
        raise SystemExit("ffmpeg failed: " + r.stderr.decode(errors="replace"))
    return r.stdout


def chunks(data):
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "APNG signature")
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        yield kind, body, crc == zlib.crc32(kind + body)
        at += 12 + length


def check_apng(data, width, height, frames, plays, delay):
    """Every chunk's CRC, sequence numbers 0, 1, 2 ... over fcTL and fdAT, one fcTL per frame,
    the first frame's data in IDAT, and each frame's data one zlib stream of whole rows."""
    sequence, controls, frame_data, kinds = 0, 0, [], []
    for kind, body, crc_ok in chunks(data):
        kinds.append(kind)
        check(crc_ok, "CRC of chunk %d (%s)" % (len(kinds), kind))
        if kind == b"IHDR":
            check(struct.unpack(">IIBBBBB", body) == (width, height, 8, 6, 0, 0, 0), "image header")
        elif kind == b"acTL":
            check(struct.unpack(">II", body) == (frames, plays), "animation control %r" % (struct.unpack(">II", body),))
        elif kind == b"fcTL":
            fields = struct.unpack(">IIIIIHHBB", body)
            check(fields[0] == sequence, "fcTL sequence number %d, expected %d" % (fields[0], sequence))
            check(fields[1:] == (width, height, 0, 0, delay[0], delay[1], 0, 0), "frame control %r" % (fields,))
            sequence += 1
            controls += 1
            frame_data.append(b"")
        elif kind == b"IDAT":
            check(controls == 1, "IDAT belongs to the first frame")
            frame_data[-1] += body
        elif kind == b"fdAT":
            number, = struct.unpack(">I", body[:4])
            check(number == sequence, "fdAT sequence number %d, expected %d" % (number, sequence))
            check(controls > 1, "fdAT after the first frame")
            sequence += 1
            frame_data[-1] += body[4:]
    check(kinds[0] == b"IHDR" and kinds[-1] == b"IEND" and kinds.index(b"acTL") < kinds.index(b"IDAT"),
          "chunk order %r" % kinds[:4])
    check(controls == frames, "%d frame controls for %d frames" % (controls, frames))
    for i, d in enumerate(frame_data):
        try:
            rows = zlib.decompress(d)  # checks the Adler-32 too
            check(len(rows) == height * (1 + width * 4), "frame %d: %d bytes of rows" % (i + 1, len(rows)))
        except zlib.error as e:
            check(False, "frame %d's data: %s" % (i + 1, e))


def frame_files(folder, pattern="f_*.png"):
    return {os.path.basename(p): open(p, "rb").read() for p in sorted(glob.glob(os.path.join(folder, pattern)))}


def open_file_sizes(pid, folder):
    """The sizes of the files in folder a process has open (named or not)."""
    sizes = []
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                if os.readlink("/proc/%d/fd/%s" % (pid, fd)).startswith(folder + "/"):
                    sizes.append(os.stat("/proc/%d/fd/%s" % (pid, fd)).st_size)
            except OSError:
                pass
    except OSError:
        pass
    return sizes


def said_interrupted(err):
    """The note of an interrupted run, once, on a line of its own."""
    return err.replace(b"\r\n", b"\n").split(b"\n").count(b"plughost: interrupted") == 1


def freeze(p):
    """Stops p and waits until it has stopped: True, and what it has done stays as it is until it
    is sent on; False when it ended first (its returncode then set)."""
    os.kill(p.pid, signal.SIGSTOP)
    while True:
        pid, status = os.waitpid(p.pid, os.WUNTRACED)
        if pid == p.pid:
            if os.WIFSTOPPED(status):
                return True
            p.returncode = os.waitstatus_to_exitcode(status)
            return False


def stop_part_way(start, started, too_late, signal_number, tries=10):
    """Starts a run with start(), waits until started(p), and stops the run there with the
    signal, while the run is frozen so that it cannot finish meanwhile. A run that got past
    what too_late() tells before it was frozen is let go and started again: a busy machine may
    let it outrun the test, which says nothing of the program. The stopped run, or None."""
    for _ in range(tries):
        p = start()
        deadline = time.monotonic() + 300
        while not started(p) and p.poll() is None and time.monotonic() < deadline:
            time.sleep(0.005)
        if p.poll() is None and freeze(p):
            if not too_late():
                p.send_signal(signal_number)
                os.kill(p.pid, signal.SIGCONT)
                p.wait()
                return p
            os.kill(p.pid, signal.SIGCONT)
        p.communicate()
        print("note: the run got too far before it was caught; started again")
    return None


def resume_after(signal_number, plughost, work, args, whole, pattern):
    """Starts a run, stops it by signal_number once a few frames are there, resumes it."""
    name = signal.Signals(signal_number).name
    folder = os.path.join(work, "resume_%s_%s" % (name, pattern[-3:]))
    out = os.path.join(folder, pattern.replace("*", "%02d"))

    def start():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        return subprocess.Popen(plughost + args + ["--out", out, "--threads", "2"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def count():
        return len(glob.glob(os.path.join(folder, pattern)))

    p = stop_part_way(start, lambda p: count() >= 3, lambda: count() == len(whole), signal_number)
    if p is None:
        check(False, "%s: the run was never caught part way" % name)
        return
    status = p.returncode
    done = frame_files(folder, pattern)
    check(status == -signal_number, "%s: the run ended by the signal (status %d)" % (name, status))
    check(0 < len(done) < len(whole), "%s: stopped part way (%d of %d frames there)" % (name, len(done), len(whole)))
    for n, b in done.items():
        check(b == whole[n], "%s: frame %s there after the signal is the whole run's" % (name, n))
    if signal_number == signal.SIGINT:
        check(not glob.glob(os.path.join(folder, "*.tmp*")), "SIGINT left no temporary file")
    # A frame cut short (as by a copy killed half way) and, in a PNG, whose checksums tell it,
    # one damaged in the middle.
    names = sorted(done)
    with open(os.path.join(folder, names[0]), "r+b") as f:
        f.truncate(len(done[names[0]]) // 2)
    spoilt = 1
    if len(names) > 1 and pattern.endswith(".png"):
        spoilt = 2
        with open(os.path.join(folder, names[1]), "r+b") as f:
            f.seek(len(done[names[1]]) // 2)
            byte = f.read(1)
            f.seek(-1, 1)
            f.write(bytes([byte[0] ^ 0x40]))
    r = run(plughost + args + ["--out", out, "--skip-existing"])
    check(r.returncode == 0, "%s: resumed run: %s" % (name, r.stderr.decode(errors="replace")))
    rendered = len(whole) - len(done) + spoilt
    last = "frame %d/%d" % (rendered, rendered)
    check(last in r.stderr.decode(), "%s: resumed run rendered %d frames: %r" % (name, rendered, r.stderr[-200:]))
    check(frame_files(folder, pattern) == whole, "%s: resumed run's files are the whole run's, byte for byte" % name)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("plughost")
    ap.add_argument("work")
    ap.add_argument("--runner", default="")
    ap.add_argument("--no-signals", action="store_true")
    a = ap.parse_args()
    plughost = ([a.runner] if a.runner else []) + [a.plughost]
    if shutil.which("ffmpeg") is None:
        raise SystemExit("animation_outputs_test: ffmpeg missing; scripts/bootstrap installs it")
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)
    os.chdir(a.work)
    w, h, n = 96, 64, 7
    # The test card has transparent and half-transparent parts; turned, frames get clear corners.
    check(run(plughost + ["testcard", "in.png", "--size", "%dx%d" % (w, h)]).returncode == 0, "testcard")
    moves = ["in.png", "--from", "0 0 0 100", "--to", "7 -4 130 70", "--frames", str(n)]
    os.makedirs("files")
    r = run(plughost + ["animate"] + moves + ["--out", "files/f_%02d.png"])
    check(r.returncode == 0, "numbered run: " + r.stderr.decode(errors="replace"))
    files = frame_files("files")
    reference = raw_frames(["-i", "files/f_%02d.png"])
    check(len(reference) == n * w * h * 4, "ffmpeg read %d bytes of the numbered files" % len(reference))

    # The stream: exactly the numbered files one after another, on any thread count; progress
    # only on standard error.
    for threads in ["1", "5"]:
        r = run(plughost + ["animate"] + moves + ["--out", "-", "--threads", threads])
        check(r.returncode == 0, "stream: " + r.stderr.decode(errors="replace"))
        check(r.stdout == b"".join(files[k] for k in sorted(files)),
              "stream on %s threads holds the numbered files' bytes in order" % threads)
        check(b"frame %d/%d" % (n, n) in r.stderr, "stream's progress on standard error")
        with open("stream.bin", "wb") as f:
            f.write(r.stdout)
        check(raw_frames(["-f", "image2pipe", "-i", "stream.bin"]) == reference,
              "ffmpeg decodes the stream on %s threads into the numbered files' pixels" % threads)
    # Raw frames: each one the PNG stream's decoded pixels, and the options printed for ffmpeg
    # are the ones that read them.
    for threads, fps, rate in [("1", None, "25"), ("5", "30000/1001", "30000/1001")]:
        r = run(plughost + ["animate"] + moves + ["--out", "-", "--stream", "rgba", "--threads", threads] +
                (["--fps", fps] if fps else []))
        check(r.returncode == 0, "rgba stream: " + r.stderr.decode(errors="replace"))
        check(r.stdout == reference, "rgba stream on %s threads holds the PNG stream's pixels" % threads)
        options = "-f rawvideo -pix_fmt rgba -s %dx%d -r %s -i -" % (w, h, rate)
        lines = r.stderr.decode().splitlines()
        check(lines[0] == "plughost: ffmpeg input options: " + options and
              sum("ffmpeg" in line for line in lines) == 1, "the ffmpeg options, once, first: %r" % lines[:2])
        decoded = run(["ffmpeg", "-v", "error", "-nostdin"] + options.split()[:-2] + ["-i", "pipe:0", "-f", "rawvideo",
                                                                                      "-pix_fmt", "rgba", "-"],
                      input=r.stdout)
        check(decoded.stdout == reference, "ffmpeg reads the rgba stream with the options printed")
    if not a.runner:
        # A device named as the output takes the same frames.
        r = run(plughost + ["animate"] + moves + ["--out", "/dev/stdout", "--stream", "rgba", "--quiet"])
        check(r.returncode == 0 and r.stdout == reference, "rgba frames into a device named as the output")
    r = run(plughost + ["animate"] + moves + ["--out", "-", "--stream", "rgba", "--quiet"])
    check(r.returncode == 0 and r.stdout == reference and r.stderr == b"", "--quiet rgba stream says nothing")
    for extra, words in [(["--out", "files/g_%02d.png", "--stream", "rgba"], b"--stream is for a stream"),
                         (["--out", "x.apng", "--stream", "png"], b"--stream is for a stream"),
                         (["--out", "-", "--stream", "yuv"], b"--stream 'yuv' is neither png nor rgba"),
                         (["--out", "-", "--stream", "rgba", "--loop", "2"], b"--loop is for an animated PNG"),
                         (["--out", "-", "--fps", "12"], b"--fps and --loop are for an animated PNG")]:
        r = run(plughost + ["animate"] + moves + extra)
        check(r.returncode == 2 and words in r.stderr and r.stdout == b"",
              "%r: a usage error: %r" % (extra, r.stderr))

    # Read from a pipe, as a video encoder would take it.
    p1 = subprocess.Popen(plughost + ["animate"] + moves + ["--out", "-", "--quiet"], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    r = run(["ffmpeg", "-v", "error", "-f", "image2pipe", "-i", "-", "-fps_mode", "passthrough", "-f", "rawvideo",
             "-pix_fmt", "rgba", "-"], stdin=p1.stdout)
    p1.stdout.close()
    check(p1.wait() == 0 and r.stdout == reference, "ffmpeg reading the stream from a pipe")
    check(p1.stderr.read() == b"", "--quiet: nothing on standard error")

    # The animated PNG.
    for threads, fps, delay, loop in [("1", "12", (1, 12), "3"), ("6", "30000/1001", (1001, 30000), None)]:
        extra = ["--fps", fps] + (["--loop", loop] if loop else [])
        r = run(plughost + ["animate"] + moves + ["--out", "anim.apng", "--threads", threads] + extra)
        check(r.returncode == 0, "apng: " + r.stderr.decode(errors="replace"))
        data = open("anim.apng", "rb").read()
        check_apng(data, w, h, n, int(loop or 0), delay)
        check(raw_frames(["-i", "anim.apng"]) == reference,
              "ffmpeg decodes the APNG on %s threads into the numbered files' pixels" % threads)
        if threads == "1":
            first = data
        else:
            # The frame time and plays differ; the frames' data is the same.
            def data_chunks(d):
                return [(k, b) for k, b, _ in chunks(d) if k in (b"IDAT", b"fdAT")]
            check(data_chunks(data) == data_chunks(first), "APNG frames the same on 1 and 6 threads")

    if not a.no_signals:
        # Larger frames, so a run is still going when the signal comes.
        check(run(plughost + ["testcard", "big.png", "--size", "640x480"]).returncode == 0, "testcard")
        for fmt in ["png", "tga"]:
            args = ["animate", "big.png", "--from", "0 0 0 100", "--to", "20 10 200 60", "--frames", "40", "--quiet"]
            os.makedirs("whole_" + fmt)
            r = run(plughost + args + ["--out", "whole_%s/f_%%02d.%s" % (fmt, fmt)])
            check(r.returncode == 0, "whole run: " + r.stderr.decode(errors="replace"))
            whole = frame_files("whole_" + fmt, "f_*." + fmt)
            args.remove("--quiet")
            for sig in [signal.SIGINT, signal.SIGKILL]:
                resume_after(sig, plughost, a.work, args, whole, "f_*." + fmt)

        # An animated PNG stopped part way: the old file stays as it was, no temporary file.
        # Stopped once a few frames are in the file, which grows as each is appended; a run that
        # has replaced the old file before it was frozen came too late, and the next one is to
        # keep that run's file.
        before, kept = None, None
        sizes = set()

        def start():
            nonlocal before, kept
            before, kept = open("anim.apng", "rb").read(), os.stat("anim.apng").st_ino
            sizes.clear()
            return subprocess.Popen(plughost + ["animate", "big.png", "--from", "0 0 0 100", "--to", "20 10 200 60",
                                                "--frames", "40", "--out", "anim.apng", "--threads", "2"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

        def started(p):
            sizes.update(s for s in open_file_sizes(p.pid, a.work) if s > 0)
            return len(sizes) >= 4

        def too_late():
            return os.stat("anim.apng").st_ino != kept

        p = stop_part_way(start, started, too_late, signal.SIGINT)
        if p is None:
            check(False, "apng: the run was never caught part way")
        else:
            check(p.returncode == -signal.SIGINT, "apng: the run ended by SIGINT")
            # (A frame's thread may print a progress line as the process ends: only the note is checked.)
            check(said_interrupted(p.stderr.read()), "apng: the run says it was interrupted")
            check(open("anim.apng", "rb").read() == before, "apng: the old file is kept after SIGINT")
            check(not glob.glob("anim.apng.tmp*"), "apng: SIGINT left no temporary file")

    if a.runner:
        # Under wine SIGINT comes as Ctrl-C: the run says it was interrupted and ends with the low
        # byte of an interrupted Windows program's status.
        check(run(plughost + ["testcard", "big.png", "--size", "640x480"]).returncode == 0, "testcard")
        os.makedirs("ctrl_c")
        p = subprocess.Popen(plughost + ["animate", "big.png", "--from", "", "--to", "0 0 90 50", "--frames", "3000",
                                         "--out", "ctrl_c/f_%04d.png", "--threads", "2"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 300
        while len(glob.glob("ctrl_c/f_*.png")) < 3 and p.poll() is None and time.monotonic() < deadline:
            time.sleep(0.005)
        p.send_signal(signal.SIGINT)
        err = p.communicate()[1]
        check(p.returncode == 58, "Ctrl-C under wine: status %d" % p.returncode)
        check(said_interrupted(err), "Ctrl-C under wine says so: %r" % err[-80:])

    if failures:
        raise SystemExit("animation_outputs_test: %d failures" % len(failures))
    print("animation_outputs_test: stream and APNG decode to the numbered frames; resumed runs match")


if __name__ == "__main__":
    main()
