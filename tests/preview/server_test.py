"""`plughost preview` without a browser: who gets an answer and which, what a render holds, and
that the server survives malformed requests and bursts.

usage: server_test.py PLUGHOST SCRATCH [--runner wine] [--sanitized]"""
import argparse
import concurrent.futures
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from preview_support import Preview, first_difference  # noqa: E402
from PIL import Image  # noqa: E402

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


# Long enough for any answer on a busy machine: only a server that never answers waits it out.
TIMEOUT = 120


def exchange(port, data, timeout=TIMEOUT):
    """Sends raw bytes, reads until the server closes or the response is whole."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        s.sendall(data)
        got = b""
        while True:
            try:
                chunk = s.recv(1 << 20)
            except ConnectionResetError:
                break
            if not chunk:
                break
            got += chunk
            head, sep, body = got.partition(b"\r\n\r\n")
            if sep:
                length = None
                for h in head.split(b"\r\n")[1:]:
                    k, _, v = h.partition(b":")
                    if k.strip().lower() == b"content-length":
                        length = int(v)
                if length is not None and len(body) >= length:
                    break
        return got
    finally:
        s.close()


def exchange_in_two(port, head, body, timeout=TIMEOUT):
    """Sends a request's head, waits for its answer, then sends the body (as a peer whose body
    lags would) and reads everything until the server closes the connection."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    got = b""
    try:
        s.sendall(head)
        while b"\r\n\r\n" not in got:
            chunk = s.recv(1 << 20)
            if not chunk:
                return got
            got += chunk
        s.sendall(body)
        while True:
            chunk = s.recv(1 << 20)
            if not chunk:
                break
            got += chunk
    except (ConnectionResetError, BrokenPipeError):
        pass
    finally:
        s.close()
    return got


def parse(response):
    head, _, body = response.partition(b"\r\n\r\n")
    lines = head.split(b"\r\n")
    status = int(lines[0].split()[1]) if lines and len(lines[0].split()) > 1 else 0
    headers = {}
    for h in lines[1:]:
        k, _, v = h.partition(b":")
        headers[k.strip().lower().decode()] = v.strip().decode("latin-1")
    return status, headers, body


def get(port, target, host=None, extra=""):
    host = host if host is not None else "127.0.0.1:%d" % port
    host_line = "Host: %s\r\n" % host if host != "" else ""
    req = "GET %s HTTP/1.1\r\n%s%sConnection: close\r\n\r\n" % (target, host_line, extra)
    return parse(exchange(port, req.encode("latin-1")))


def run(runner, plughost, args, cwd):
    try:
        return subprocess.run(runner + [plughost] + args, cwd=cwd, capture_output=True, timeout=120)
    except subprocess.TimeoutExpired as e:
        return subprocess.CompletedProcess(e.cmd, -1, b"", b"did not end")


def rendered_pixels(runner, plughost, scratch, args):
    r = run(runner, plughost, ["render"] + args, scratch)
    if r.returncode != 0:
        raise RuntimeError(r.stderr.decode())
    return Image.open(os.path.join(scratch, args[1])).convert("RGBA")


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
    run(runner, plughost, ["testcard", "card.png", "--size", "64x48"], scratch)

    # Mistakes in the command line.
    for args, status, says in (
        ([], 2, "needs IN"),
        (["card.png", "extra.png"], 2, "needs IN"),
        (["card.png", "--port", "0"], 2, "port"),
        (["card.png", "--port", "65536"], 2, "port"),
        (["card.png", "--size", "8193x10"], 2, "larger than the preview shows"),
        (["card.png", "--size", "4096x4096"], 2, "larger than the preview shows"),
        (["card.png", "--threads", "0"], 2, "thread count"),
        (["missing.png"], 1, "missing.png"),
        (["card.png", "--plugin", "nowhere.so"], 1, "nowhere.so"),
    ):
        r = run(runner, plughost, ["preview"] + args, scratch)
        err = r.stderr.decode("utf-8", "replace")
        check(r.returncode == status and says in err and len(err.strip().splitlines()) == 1,
              "preview %s: exit %d, one line naming '%s' (got %d: %s)" % (" ".join(args), status, says,
                                                                         r.returncode, err.strip()))

    preview = Preview(runner, plughost, ["card.png"], cwd=scratch)
    try:
        port, token = preview.port, preview.token
        base = "/%s/" % token
        good = base + "render?ox=3&oy=-2&angle=30&zoom=140"
        check("127.0.0.1:%d" % port in preview.banner and "Ctrl-C" in preview.banner,
              "the banner gives the address and how to stop: " + preview.banner.strip().replace("\n", " | "))

        # Who is answered: the Host, the origin and the token, then the values.
        other = "0" * 32 if token != "0" * 32 else "1" * 32
        cases = [
            ("the page", base, None, "", 200),
            ("the facts", base + "info", None, "", 200),
            ("a render", good, None, "", 200),
            ("localhost as the Host", base, "localhost:%d" % port, "", 200),
            ("Host in capitals", base, "LOCALHOST:%d" % port, "", 200),
            ("our own origin", good, None, "Origin: http://127.0.0.1:%d\r\nSec-Fetch-Site: same-origin\r\n" % port, 200),
            ("typed in the address bar", base, None, "Sec-Fetch-Site: none\r\n", 200),
            ("no token", "/", None, "", 403),
            ("no token, a render", "/render?ox=0&oy=0&angle=0&zoom=100", None, "", 403),
            ("a wrong token", "/%s/" % other, None, "", 403),
            ("the token in capitals", "/%s/" % token.upper(), None, "", 403) if token != token.upper() else None,
            ("a token one digit short", "/%s/" % token[:-1], None, "", 403),
            ("the token without its slash", "/" + token, None, "", 403),
            ("the token as a query", "/?token=" + token, None, "", 403),
            ("another name as the Host", base, "preview.example:%d" % port, "", 403),
            # A forwarded port (ssh -L 9000:127.0.0.1:PORT) is what the browser names.
            ("a forwarded port in the Host", base, "127.0.0.1:9000", "", 200),
            ("a forwarded port, localhost", base, "localhost:1", "", 200),
            ("a forwarded port and its own origin", good, "127.0.0.1:9000",
             "Origin: http://127.0.0.1:9000\r\nSec-Fetch-Site: same-origin\r\n", 200),
            ("a forwarded port and the server's origin", good, "127.0.0.1:9000",
             "Origin: http://127.0.0.1:%d\r\n" % port, 403),
            ("a name that only starts with localhost", base, "localhost.evil.example:%d" % port, "", 403),
            ("a name that only starts with 127.0.0.1", base, "127.0.0.1.evil.example:%d" % port, "", 403),
            ("port 0 in the Host", base, "127.0.0.1:0", "", 403),
            ("port 65536 in the Host", base, "127.0.0.1:65536", "", 403),
            ("a port with a leading zero", base, "127.0.0.1:0%d" % port, "", 403),
            ("a port with more after it", base, "127.0.0.1:%dx" % port, "", 403),
            ("an empty port", base, "127.0.0.1:", "", 403),
            ("no port in the Host", base, "127.0.0.1", "", 403),
            ("a path that only starts with the token", "/%sx/" % token, None, "", 403),
            ("a render under a path that only starts with the token", "/%sx/render?ox=0&oy=0&angle=0&zoom=100"
             % token, None, "", 403),
            ("no Host", base, "", "", 403),
            ("another origin", good, None, "Origin: http://preview.example\r\n", 403),
            ("an opaque origin", good, None, "Origin: null\r\n", 403),
            ("another port's origin", good, None, "Origin: http://127.0.0.1:%d\r\n" % (port ^ 1), 403),
            ("a cross-site fetch", good, None, "Sec-Fetch-Site: cross-site\r\n", 403),
            ("a same-site fetch", good, None, "Sec-Fetch-Site: same-site\r\n", 403),
            ("nothing at that path", base + "../etc/passwd", None, "", 404),
            ("parameters to the page", base + "?x=1", None, "", 400),
        ]
        for case in filter(None, cases):
            what, target, host, extra, want = case
            status, headers, body = get(port, target, host, extra)
            check(status == want, "%s: HTTP %d (got %d %s)" % (what, want, status, body[:80]))
            if status in (400, 403, 404):
                check(body.count(b"\n") == 1 and len(body) < 200, "%s: a one-line reason (%r)" % (what, body))

        # Security headers given twice: refused whichever comes first, as readers may take either.
        good_host = "127.0.0.1:%d" % port
        for what, host, extra in (
            ("Host, ours then another", good_host, "Host: evil.example\r\n"),
            ("Host, another then ours", "evil.example", "Host: %s\r\n" % good_host),
            ("Host, ours twice", good_host, "Host: %s\r\n" % good_host),
            ("Origin", None, "Origin: http://%s\r\nOrigin: http://evil.example\r\n" % good_host),
            ("Sec-Fetch-Site", None, "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Site: cross-site\r\n"),
        ):
            status, _, body = get(port, good, host, extra)
            check(status == 400 and b"more than once" in body and body.count(b"\n") == 1,
                  "%s given twice: 400 (got %d %r)" % (what, status, body[:80]))

        # A body is never taken, and never read as a request of its own: a request smuggled in
        # the body of a refused one gets no answer.
        smuggled = ("GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n" % (good, good_host)).encode()
        for what, head, body in (
            ("a POST from another Host", "POST %s HTTP/1.1\r\nHost: evil.example\r\nOrigin: http://evil.example\r\n"
             "Content-Length: %d\r\n\r\n" % (base, len(smuggled)), smuggled),
            ("a GET with a body", "GET %s HTTP/1.1\r\nHost: %s\r\nContent-Length: %d\r\n\r\n"
             % (good, good_host, len(smuggled)), smuggled),
            ("a GET with a chunked body", "GET %s HTTP/1.1\r\nHost: %s\r\nTransfer-Encoding: chunked\r\n\r\n"
             % (good, good_host), b"%x\r\n" % len(smuggled) + smuggled + b"\r\n0\r\n\r\n"),
            ("a GET with a 100,000-byte body", "GET %s HTTP/1.1\r\nHost: %s\r\nContent-Length: 100000\r\n\r\n"
             % (good, good_host), b"x" * 100000),
        ):
            got = exchange_in_two(port, head.encode("latin-1"), body)
            statuses = [int(line.split()[1]) for line in got.split(b"\r\n") if line.startswith(b"HTTP/1.1 ")]
            check(len(statuses) <= 1 and 200 not in statuses,
                  "%s: refused, nothing in its body answered (statuses %s)" % (what, statuses))

        # The page quotes its command lines for the shells of the system the program runs on.
        status, _, body = get(port, base + "info")
        shell = json.loads(body).get("shell") if status == 200 else None
        check(shell == ("windows" if runner else "posix"), "the facts name the shells to quote for: %s" % shell)

        status, headers, body = get(port, base)
        csp = headers.get("content-security-policy", "")
        check(b"<canvas" in body and "default-src 'none'" in csp and "connect-src 'self'" in csp and
              headers.get("x-frame-options") == "DENY",
              "the page comes with a policy that lets it fetch nothing from elsewhere")
        check(b"http://" not in body.replace(b"http://127.0.0.1", b"") and b"https://" not in body,
              "the page names no other site")

        # Bad values: 400 and one line saying which.
        numbers = "ox=0&oy=0&angle=0&zoom=100"
        for query, says in (
            ("ox=abc&oy=0&angle=0&zoom=100", "ox: not a number"),
            ("ox=1,5&oy=0&angle=0&zoom=100", "ox: not a number"),
            ("ox=0&oy=0x10&angle=0&zoom=100", "oy: not a number"),
            ("ox=0&oy=0&angle=nan&zoom=100", "angle: not a number"),
            ("ox=0&oy=0&angle=inf&zoom=100", "angle: not a number"),
            ("ox=0&oy=0&angle=1e999&zoom=100", "angle: out of range"),
            ("ox=0&oy=0&angle=0&zoom=2e9", "zoom: out of range"),
            ("ox=0&oy=0&angle=0&zoom=", "zoom: empty"),
            ("ox=0&oy=0&angle=0&zoom=1e", "zoom: not a number"),
            ("ox=0&oy=0&angle=0&zoom=%2B.", "zoom: not a number"),
            ("ox=0&oy=0&angle=0&zoom=100%00", "zoom: not a number"),
            ("ox=0&oy=0&angle=0&zoom=" + "1" * 40, "zoom: longer than"),
            ("ox=0&oy=0&angle=0", "zoom: missing"),
            (numbers + "&ox=1", "ox: given more than once"),
            (numbers + "&path=/etc/passwd", "unknown parameter 'path'"),
            (numbers + "&w=10", "w and h: give both or neither"),
            (numbers + "&w=0&h=10", "w: out of range"),
            (numbers + "&w=10&h=-1", "h: not a whole number"),
            (numbers + "&w=8193&h=10", "w: out of range"),
            (numbers + "&w=4096&h=4096", "more than 8388608 pixels"),
        ):
            status, _, body = get(port, base + "render?" + query)
            check(status == 400 and says.encode() in body and body.count(b"\n") == 1,
                  "render?%s: 400 '%s' (got %d %r)" % (query[:60], says, status, body[:100]))

        # A render is render's picture; w and h ask for another destination.
        for query, args in (
            ("ox=3&oy=-2&angle=30&zoom=140", ["--params", "3 -2 30 140"]),
            ("ox=%2B3.5&oy=-.25&angle=1e2&zoom=0", ["--params", "+3.5 -.25 1e2 0"]),
            ("ox=0&oy=0&angle=-45&zoom=300&w=7&h=100", ["--params", "0 0 -45 300", "--size", "7x100"]),
        ):
            status, headers, body = get(port, base + "render?" + query)
            want = rendered_pixels(runner, plughost, scratch, ["card.png", "want.png"] + args)
            diff = first_difference(body, want.tobytes(), want.width)
            check(status == 200 and diff is None and headers.get("x-picture-size") == "%dx%d" % want.size,
                  "render?%s holds render %s's pixels (%s)" % (query, " ".join(args), diff or "same"))

        # Ranges are not served: whatever range is asked for, the whole body, 200, and nothing
        # from beyond it (a 64 x 48 render is 12,288 bytes).
        status, _, whole = get(port, good)
        size = len(whole)
        status_page, _, page = get(port, base)
        for range_value in ("bytes=12200-13000", "bytes=100000000-", "bytes=-100", "bytes=0-10,20-30",
                            "bytes=12288-", "bytes=0-0"):
            for what, target, want in (("a render", good, whole), ("the page", base, page)):
                status, headers, body = get(port, target, extra="Range: %s\r\n" % range_value)
                check(status == 200 and body == want and "content-range" not in headers and
                      headers.get("content-length") == str(len(want)),
                      "%s with Range: %s: the whole body, 200 (got %d, %d bytes of %d)" %
                      (what, range_value, status, len(body), len(want)))
        check(size == 64 * 48 * 4 and status_page == 200, "a render is its pixels: %d bytes" % size)

        # Malformed requests: each is refused, and the server still answers afterwards.
        long_uri = "/" + "a" * 9000
        for what, data in (
            ("garbage", b"GARBAGE\r\n\r\n"),
            ("an empty line", b"\r\n\r\n"),
            ("binary bytes", bytes(range(256)) * 4 + b"\r\n\r\n"),
            ("NUL in the request line", b"GET /\x00/ HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port),
            ("an unknown method", b"BREW %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (base.encode(), port)),
            ("HTTP/9.9", b"GET %s HTTP/9.9\r\nHost: 127.0.0.1:%d\r\n\r\n" % (base.encode(), port)),
            ("a header without a colon", b"GET %s HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n" % base.encode()),
            ("a URI of 9000 bytes", b"GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (long_uri.encode(), port)),
            ("a header of 9000 bytes", b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX: %s\r\n\r\n" % (port, b"a" * 9000)),
            ("300 headers", b"GET / HTTP/1.1\r\n" + b"X: y\r\n" * 300 + b"\r\n"),
            ("a POST with a large body", b"POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Length: 100000000\r\n\r\nabc"
             % (base.encode(), port)),
            ("a POST with a small body", b"POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Length: 3\r\n\r\nabc"
             % (base.encode(), port)),
            ("chunked junk", b"POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"
             % (base.encode(), port)),
            ("a broken escape", b"GET /%%zz%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (token.encode(), port)),
            ("a bad Range", b"GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nRange: bytes=9-1,x\r\n\r\n" % (base.encode(), port)),
            ("a half request, then nothing", b"GET / HTT"),
        ):
            response = exchange(port, data)
            status = parse(response)[0] if response else 0
            check(status not in (200,) and (status >= 400 or status == 0),
                  "%s: refused (HTTP %d)" % (what, status))
        status, _, _ = get(port, good)
        check(status == 200 and preview.proc.poll() is None, "after the malformed requests a render still answers")

        # A thousand requests at once: all answered, then still serving, memory flat.
        def one(i):
            try:
                # Renders, pages and requests without the token, mixed.
                target = (base + "render?ox=%d&oy=0&angle=%d&zoom=100" % (i % 7, i), base, "/")[i % 3]
                return get(port, target)[0]
            except OSError as e:
                return str(e)

        def burst():
            with concurrent.futures.ThreadPoolExecutor(64) as pool:
                return list(pool.map(one, range(1000)))

        burst()
        rss_before = preview.rss_kib()
        results = burst() + burst()
        rss_after = preview.rss_kib()
        answered = sum(1 for r in results if r in (200, 403, 409, 429))
        counts = {r: results.count(r) for r in set(results)}
        check(answered == len(results), "2000 requests in two bursts all answered: %s" % counts)
        status, _, _ = get(port, good)
        check(status == 200, "after the bursts a render still answers")
        if a.sanitized:
            print("skip  memory figure: the sanitizers' allocator holds freed memory back")
        elif rss_before is not None and rss_after is not None:
            grown = rss_after - rss_before
            check(grown < 8 * 1024, "memory flat over two bursts: %d KiB before, %d KiB after" % (rss_before, rss_after))
        else:
            print("skip  memory figure: /proc does not tell for this process")
    finally:
        err = preview.stop()
    check("out of memory" not in err and "contract" not in err, "no complaints on standard error: %r" % err[:200])

    # Every start has a token of its own; an interruption ends the server and frees the port.
    first = Preview(runner, plughost, ["card.png"], cwd=scratch)
    second = Preview(runner, plughost, ["card.png"], cwd=scratch)
    check(first.token != second.token and first.port != second.port,
          "two starts: two ports, two tokens")
    second.stop()
    os.killpg(first.proc.pid, signal.SIGINT)
    try:
        first.proc.wait(TIMEOUT)
        ended = True
    except subprocess.TimeoutExpired:
        ended = False
    refused = False
    try:
        socket.create_connection(("127.0.0.1", first.port), timeout=5).close()
    except OSError:
        refused = True
    check(ended and refused, "Ctrl-C (SIGINT) ends the preview and its port closes")
    first.stop()

    # A fixed port, and another host order and thread count, still render's pixels. A port
    # found free may be taken by another program before the preview binds it: then another.
    third = None
    for _ in range(5):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            free_port = s.getsockname()[1]
        opts = ["--port", str(free_port), "--channels", "BGRA", "--threads", "3", "--size", "50x40"]
        try:
            third = Preview(runner, plughost, ["card.png"] + opts, cwd=scratch)
            break
        except RuntimeError as e:
            if "in use" not in str(e):
                raise
            print("note: port %d was taken meanwhile; another is tried" % free_port)
    if third is None:
        raise RuntimeError("every port found free was taken before the preview could bind it")
    try:
        check(third.port == free_port, "--port %d is the port served" % free_port)
        status, _, body = get(third.port, "/%s/render?ox=1&oy=2&angle=-30&zoom=80" % third.token)
        want = rendered_pixels(runner, plughost, scratch, ["card.png", "want.png", "--params", "1 2 -30 80"] + opts[2:])
        check(status == 200 and body == want.tobytes(), "with %s a render is render's picture" % " ".join(opts[2:]))
        taken = run(runner, plughost, ["preview", "card.png", "--port", str(free_port)], scratch)
        check(taken.returncode == 1 and b"in use" in taken.stderr, "a port in use: exit 1 with the reason (%r)" %
              taken.stderr.strip())
    finally:
        third.stop()

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
