"""`plughost preview` against hostile local clients, each one bounded (timeouts on every socket,
a cap on what it sends): limits enforced while the request is read, slow peers that hold back
no one else, bodies refused, pipelined and half-closed requests answered in order. Resident
memory is measured around it.

usage: hostile_clients_test.py PLUGHOST SCRATCH [--runner wine] [--sanitized]"""
import argparse
import os
import select
import shutil
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from preview_support import Preview  # noqa: E402
from server_test import TIMEOUT, exchange, parse  # noqa: E402

# The server's own deadline for a request's head (HttpLimits::request_ms).
REQUEST_DEADLINE = 5.0

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def connect(port, timeout=TIMEOUT):
    return socket.create_connection(("127.0.0.1", port), timeout=timeout)


def read_all(s):
    got = b""
    try:
        while True:
            chunk = s.recv(1 << 20)
            if not chunk:
                break
            got += chunk
    except (ConnectionResetError, socket.timeout):
        pass
    return got


def flood(port, start, filler, cap):
    """Sends start, then filler over and over, until the server answers or cap bytes went out.
    Gives the answer and how many bytes were sent."""
    s = connect(port)
    sent = 0
    try:
        s.sendall(start)
        while sent < cap:
            if select.select([s], [], [], 0)[0]:
                break
            try:
                s.sendall(filler)
            except (BrokenPipeError, ConnectionResetError):
                break
            sent += len(filler)
        s.settimeout(TIMEOUT)
        return read_all(s), sent
    finally:
        s.close()


def statuses(response):
    return [int(line.split()[1]) for line in response.split(b"\r\n") if line.startswith(b"HTTP/1.1 ")]


def answers(response):
    """Splits pipelined answers: (status, content type, body) each."""
    out = []
    while response:
        head, sep, rest = response.partition(b"\r\n\r\n")
        if not sep:
            break
        status, headers, _ = parse(head + b"\r\n\r\n")
        length = int(headers.get("content-length", "0"))
        out.append((status, headers.get("content-type", ""), rest[:length]))
        response = rest[length:]
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("plughost")
    ap.add_argument("scratch")
    ap.add_argument("--runner", default="")
    ap.add_argument("--sanitized", action="store_true")
    a = ap.parse_args()
    runner = a.runner.split() if a.runner else []
    scratch = os.path.abspath(a.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    plughost = os.path.abspath(a.plughost)
    subprocess.run(runner + [plughost, "testcard", "card.png", "--size", "64x48"], cwd=scratch,
                   capture_output=True, timeout=120)

    preview = Preview(runner, plughost, ["card.png"], cwd=scratch)
    try:
        port, token = preview.port, preview.token
        host = "Host: 127.0.0.1:%d\r\n" % port
        base = "/%s/" % token
        render = base + "render?ox=3&oy=-2&angle=30&zoom=140"

        def request(target, extra=""):
            return ("GET %s HTTP/1.1\r\n%s%s\r\n" % (target, host, extra)).encode()

        # Memory is measured from after a first answer of each kind, which sets up what stays.
        for target in (render, base, base + "info"):
            exchange(port, request(target, "Connection: close\r\n"))
        rss_start = preview.rss_kib()

        # Limits while reading: a line without an end, a long request line, many long headers.
        # Each client would send up to 64 MiB; the refusal must come long before.
        cap = 64 << 20
        flooded = 0
        for what, start, filler, want in (
            ("a header line without an end", request(base)[:-2] + b"X: ", b"a" * 65536, 431),
            ("a request line without an end", b"GET /" + b"a" * 100, b"a" * 65536, 414),
            ("8,000-byte headers without an end", request(base)[:-2], (b"X: " + b"a" * 7995 + b"\r\n") * 8, 431),
            ("short headers without an end", request(base)[:-2], b"X: y\r\n" * 10000, 431),
        ):
            response, sent = flood(port, start, filler, cap)
            flooded += sent
            rss = preview.rss_kib()
            check(statuses(response) == [want] and sent < cap,
                  "%s: %d after %d KiB sent (got %s; resident %s KiB)" % (what, want, sent >> 10, statuses(response), rss))

        # The limits themselves: 100 header lines and lines of 8 KiB are taken, one more is not.
        for what, extra, want in (
            # Host and Connection are two of them.
            ("100 header lines", "X: y\r\n" * 98, 200),
            ("101 header lines", "X: y\r\n" * 99, 431),
            ("a header line of 8 KiB", "X: %s\r\n" % ("a" * (8192 - 3)), 200),
            ("a header line of 8 KiB and one byte", "X: %s\r\n" % ("a" * (8192 - 2)), 431),
            ("a header line of 8 KiB and one byte, ended by a bare LF", "X: %s\n" % ("a" * (8192 - 2)), 431),
            ("64 KiB of headers", ("X: %s\r\n" % ("a" * 8000)) * 8, 200),
            ("more than 64 KiB of headers", ("X: %s\r\n" % ("a" * 8000)) * 9, 431),
        ):
            status = parse(exchange(port, request(base, extra + "Connection: close\r\n")))[0]
            check(status == want, "%s: HTTP %d (got %d)" % (what, want, status))

        # A whole request within its deadline whatever the byte rate: a byte every 0.2 s, a head
        # that never ends however long the server waits, and the server ends the wait (408) before
        # the 60 s this client allows.
        s = connect(port, timeout=60)
        try:
            trickle = request(base)[:-2] + b"X: " + b"a" * 2000
            got = b""
            began = time.monotonic()
            for i in range(len(trickle)):
                if select.select([s], [], [], 0.2)[0]:
                    got = read_all(s)
                    break
                try:
                    s.send(trickle[i:i + 1])
                except (BrokenPipeError, ConnectionResetError):
                    break
                if time.monotonic() - began > 60:
                    break
            waited = time.monotonic() - began
        finally:
            s.close()
        check(statuses(got) == [408], "a request sent a byte at a time: 408 after %.1f s (got %s)" %
              (waited, statuses(got)))

        # Slow clients hold back no one else: 16 trickle their heads while normal requests,
        # renders among them, are answered before any of the slow ones is done. Where the normal
        # ones took longer than the slow ones' deadline (a busy machine), the slow ones may have
        # been answered for that, which tells nothing: the round is run again.
        for _ in range(5):
            slow = [connect(port) for _ in range(16)]
            try:
                began_all = time.monotonic()
                for s in slow:
                    s.sendall(b"GET %s HTTP/1.1\r\n" % base.encode())
                times = []
                results = []
                for target in (base, render, base + "info", render):
                    began = time.monotonic()
                    try:
                        results.append(parse(exchange(port, request(target, "Connection: close\r\n")))[0])
                    except OSError as e:
                        results.append(str(e))
                    times.append(time.monotonic() - began)
                    for s in slow:
                        try:
                            s.sendall(b"X: y\r\n")
                        except OSError:
                            pass  # answered and closed: counted below
                slow_answered = sum(1 for s in slow if select.select([s], [], [], 0)[0])
                took = time.monotonic() - began_all
            finally:
                for s in slow:
                    s.close()
            if slow_answered == 0 or took < REQUEST_DEADLINE:
                break
            print("note: the normal requests took %.1f s, past the slow ones' deadline; again" % took)
        check(results == [200] * 4 and slow_answered == 0,
              "16 slow clients trickling: 4 normal requests answered meanwhile (%s; longest %.3f s), "
              "no slow one done yet (%d)" % (results, max(times), slow_answered))

        # More connections than are served at once, each holding half a request: the oldest make
        # room, and a normal request is answered.
        held = []
        try:
            for _ in range(300):
                s = connect(port, timeout=30)
                s.sendall(b"GET %s HTTP/1.1\r\n" % base.encode())
                held.append(s)
            try:
                status = parse(exchange(port, request(render, "Connection: close\r\n")))[0]
            except OSError as e:
                status = str(e)
        finally:
            for s in held:
                s.close()
        check(status == 200, "300 connections holding half a request: a render still answers (%s)" % status)

        # Bodies: refused, and the refusal reaches a client still sending a large one.
        response, sent = flood(port, b"POST %s HTTP/1.1\r\n%sContent-Length: 100000000\r\n\r\n" %
                               (base.encode(), host.encode()), b"x" * 65536, 16 << 20)
        flooded += sent
        check(statuses(response) == [413], "a 100 MB body: 413 reaches its sender (got %s after %d KiB)" %
              (statuses(response), sent >> 10))

        # Pipelined requests, one write: every one answered, in order, a render among them.
        s = connect(port)
        try:
            s.sendall(request(render) + request(base + "info") + request(base + "nothing") +
                      request(base, "Connection: close\r\n"))
            got = answers(read_all(s))
        finally:
            s.close()
        kinds = [(status, kind.split(";")[0]) for status, kind, _ in got]
        check(kinds == [(200, "application/octet-stream"), (200, "application/json"), (404, "text/plain"),
                        (200, "text/html")] and len(got[0][2]) == 64 * 48 * 4,
              "four pipelined requests: four answers in order (%s)" % kinds)

        # A half-close after the requests: they are still answered, then the connection ends.
        for what, data, want in (
            ("one request", request(base + "info"), [200]),
            ("two requests", request(render) + request(base + "info"), [200, 200]),
            ("a request and half of another", request(base + "info") + b"GET / HT", [200]),
        ):
            s = connect(port)
            try:
                s.sendall(data)
                s.shutdown(socket.SHUT_WR)
                got = read_all(s)
            finally:
                s.close()
            got = [status for status, _, _ in answers(got)]
            check(got == want, "%s, then a half-close: answered %s (got %s)" % (what, want, got))

        status = parse(exchange(port, request(render, "Connection: close\r\n")))[0]
        rss_end = preview.rss_kib()
        check(status == 200 and preview.proc.poll() is None, "after the hostile clients a render still answers")
        if a.sanitized:
            print("skip  memory figure: the sanitizers' allocator holds freed memory back")
        elif rss_start is not None and rss_end is not None:
            check(rss_end - rss_start < 16 * 1024, "resident memory over the hostile clients: %d KiB before, %d KiB "
                  "after (%d KiB sent by the floods)" % (rss_start, rss_end, flooded >> 10))
        else:
            print("skip  memory figure: /proc does not tell for this process")
    finally:
        preview.stop()

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
