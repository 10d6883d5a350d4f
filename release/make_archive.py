#!/usr/bin/env python3
"""Writes the release archive so that the same files always give the same bytes: entries in name
order, all dated from the source date, fixed modes, and a SHA256SUMS entry over the others. A
NAME.sha256 file goes beside it."""

import argparse
import hashlib
import os
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01, the earliest date a zip entry can hold


def named_file(argument):
    name, sep, path = argument.partition("=")
    if not sep or not name or not path:
        raise argparse.ArgumentTypeError(f"'{argument}' is not NAME=PATH")
    return name, path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", required=True, help="the archive to write")
    parser.add_argument("--epoch-file", required=True, help="file holding the source date, seconds since 1970")
    parser.add_argument("--text", type=named_file, action="append", default=[],
                        help="NAME=PATH of a text file, stored with CRLF line ends")
    parser.add_argument("files", type=named_file, nargs="*", help="NAME=PATH, stored as they are")
    args = parser.parse_args()

    epoch = max(int(read(args.epoch_file).decode().strip()), ZIP_EPOCH)
    # Zip dates have no time zone: the UTC date, whatever the machine's zone.
    date_time = time.gmtime(epoch)[:6]

    entries = {}
    for name, path in args.text:
        entries[name] = read(path).replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    for name, path in args.files:
        entries[name] = read(path)
    sums = "".join(f"{hashlib.sha256(entries[n]).hexdigest()}  {n}\n" for n in sorted(entries))
    entries["SHA256SUMS"] = sums.encode()

    # Written aside and renamed, so a failure leaves no half archive.
    partial = args.out + ".partial"
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with zipfile.ZipFile(partial, "w") as archive:
        for name in sorted(entries):
            info = zipfile.ZipInfo(name, date_time=date_time)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so the modes below count
            mode = 0o755 if name.endswith((".exe", ".dll")) else 0o644
            info.external_attr = (0o100000 | mode) << 16
            archive.writestr(info, entries[name], compresslevel=9)
    os.replace(partial, args.out)

    digest = hashlib.sha256(read(args.out)).hexdigest()
    with open(args.out + ".sha256", "w", newline="\n") as f:
        f.write(f"{digest}  {os.path.basename(args.out)}\n")


if __name__ == "__main__":
    main()
