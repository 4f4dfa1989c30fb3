#!/usr/bin/env python3
"""The summary line is green on a terminal, unless --no-color or no run exists.

usage: tty_colour.py BINARY

Native only: Wine's console rewrites what a program writes to a terminal.
"""
import os
import pty
import subprocess
import sys
import tempfile

GREEN = b"\x1b[32mprintable runs: 1, longest 5 bytes at offset 0x1\r\n\x1b[0m"
PLAIN_RUN = b"printable runs: 1, longest 5 bytes at offset 0x1\r\n"
PLAIN_NONE = b"printable runs: 0, longest 0 bytes at offset 0x0\r\n"


def run_on_terminal(command):
    main, secondary = pty.openpty()
    proc = subprocess.Popen(command, stdout=secondary, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL)
    os.close(secondary)
    output = b""
    while True:
        try:
            chunk = os.read(main, 4096)
        except OSError:
            break
        if not chunk:
            break
        output += chunk
    os.close(main)
    return proc.wait(), output


def main():
    binary = sys.argv[1]
    passed = failed = 0
    with tempfile.TemporaryDirectory() as d:
        run = os.path.join(d, "run.bin")
        with open(run, "wb") as f:
            f.write(b"\x00hello\x00")
        none = os.path.join(d, "none.bin")
        with open(none, "wb") as f:
            f.write(b"\x00ab\x00")
        cases = [([binary, run], GREEN), ([binary, "--no-color", run], PLAIN_RUN),
                 ([binary, none], PLAIN_NONE), ([binary, "--logic", "run", run], GREEN)]
        for command, summary in cases:
            rc, output = run_on_terminal(command)
            if rc == 0 and output.endswith(summary) and output.count(b"\x1b") == summary.count(b"\x1b"):
                passed += 1
            else:
                failed += 1
                print(f"FAIL {command[1:]}: rc {rc}, output {output!r}")
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
