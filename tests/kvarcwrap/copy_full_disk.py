#!/usr/bin/env python3
"""A copy into place that meets a full disk leaves the old output and no partial file.

usage: copy_full_disk.py COPY_PRINT [--wine]

The copy that a conversion falls back to when its output is on another file system runs under
a file-size limit (RLIMIT_FSIZE, which Wine's file writes obey too) that a full disk stands for:
the output must keep its old content and nothing may stay beside it. Without the limit the same
copy replaces the output whole.
"""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

WINE = "/usr/lib/wine/wine64"
LIMIT = 64 * 1024


def full_disk():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (LIMIT, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))


def main():
    program = os.path.abspath(sys.argv[1])
    wine = "--wine" in sys.argv[2:]
    env = dict(os.environ, WINEDEBUG="-all")
    problems = []
    workdir = tempfile.mkdtemp(prefix="kvarcwrap-full-disk-")
    try:
        content = bytes(range(256)) * 4096
        with open(os.path.join(workdir, "packed"), "wb") as f:
            f.write(content)
        os.mkdir(os.path.join(workdir, "out"))
        out = os.path.join(workdir, "out", "out.tar")
        with open(out, "wb") as f:
            f.write(b"old output")
        command = ([WINE, program] if wine else [program]) + ["packed", "out/out.tar"]

        passed = 0
        for label, limit, rc, want in [("full disk", full_disk, 1, b"old output"),
                                       ("room enough", None, 0, content)]:
            proc = subprocess.run(command, cwd=workdir, env=env, preexec_fn=limit,
                                  capture_output=True, timeout=120)
            said = proc.stdout.replace(b"\r\n", b"\n")
            found = []
            if proc.returncode != rc:
                found.append(f"status {proc.returncode}, expected {rc} ({said!r})")
            with open(out, "rb") as f:
                got = f.read()
            if got != want:
                found.append(f"the output holds {len(got)} bytes, expected {len(want)}")
            beside = sorted(os.listdir(os.path.join(workdir, "out")))
            if beside != ["out.tar"]:
                found.append(f"left beside the output: {beside}")
            problems += [f"{label}: {p}" for p in found]
            passed += not found
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    for p in problems:
        print("FAIL " + p)
    print(f"{passed} passed, {2 - passed} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
