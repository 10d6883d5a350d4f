"""Interruptions of the Windows build under wine: a Ctrl-C (SIGINT) meets the program's own
handler from its first code on, and one that comes while a temporary file is without its
deletion mark waits for that step, so no temporary is left.

    interruption_test.py PROGRAM WORK_DIR --runner WINE
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

INTERRUPTED = 0xC000013A & 0xFF  # STATUS_CONTROL_C_EXIT as wine hands it to the Linux side


def main():
    p = argparse.ArgumentParser()
    p.add_argument("program")
    p.add_argument("work")
    p.add_argument("--runner", default="")
    a = p.parse_args()
    runner = [a.runner] if a.runner else []
    failures = []
    for step, want_output in (("early", False), ("made", False), ("renamed", True)):
        folder = os.path.join(a.work, step)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        proc = subprocess.Popen(runner + [a.program, ".", step], cwd=folder)
        if step == "early":
            # Waits for the program to say it is in its first code, for at most a minute.
            for _ in range(6000):
                if os.path.exists(os.path.join(folder, "started")) or proc.poll() is not None:
                    break
                time.sleep(0.01)
            proc.send_signal(signal.SIGINT)
        status = proc.wait(timeout=120)
        left = sorted(n for n in os.listdir(folder) if n != "started")
        want = ["out.png"] if want_output else []
        ok = status == INTERRUPTED and left == want
        print("%s %s: exit %d, left %s" % ("ok  " if ok else "FAIL", step, status, left))
        if not ok:
            failures.append(step)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
