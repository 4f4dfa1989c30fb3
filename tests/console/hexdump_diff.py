#!/usr/bin/env python3
"""Differential test of the dump rows against an independent dumper, `hexdump -vC`.

usage: hexdump_diff.py BINARY [--wine]

For width 16 byteowl's rows equal hexdump's canonical rows; hexdump ends with one extra line
holding the final offset, byteowl with its summary line. Both are dropped before comparing.
"""
import os
import random
import subprocess
import sys
import tempfile

WINE = "/usr/lib/wine/wine64"


def make_inputs(directory):
    rng = random.Random(1234)
    words = [b"alpha", b"beta", b"gamma", b"delta", b"\t", b"\n", b"  ", b"x=1;", b"\x00\x01"]
    text = b"".join(rng.choice(words) for _ in range(60000))
    inputs = {
        "random.bin": bytes(rng.getrandbits(8) for _ in range(300001)),
        "text.txt": text,
        "block.bin": bytes(rng.getrandbits(8) for _ in range(131072)),
        "tiny.bin": b"abc",
    }
    with open("/usr/bin/env", "rb") as f:
        inputs["program.bin"] = f.read()[:200000]
    for name, content in inputs.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(content)
    return list(inputs)


def main():
    binary = os.path.abspath(sys.argv[1])
    wine = "--wine" in sys.argv[2:]
    env = dict(os.environ, WINEDEBUG="-all")
    env.pop("DISPLAY", None)
    passed = failed = 0
    with tempfile.TemporaryDirectory(prefix="byteowl-diff-") as directory:
        names = make_inputs(directory)
        # (byteowl options, hexdump options) for the same window of the file.
        windows = [([], []), (["--offset", "5"], ["-s", "5"]), (["-n", "1000"], ["-n", "1000"]),
                   (["--offset", "131071", "-n", "70000"], ["-s", "131071", "-n", "70000"]),
                   (["--offset", "17", "-n", "0"], ["-s", "17", "-n", "0"])]
        if wine:
            names = names[:2]
        for name in names:
            for ours, theirs in windows:
                command = ([WINE, binary] if wine else [binary]) + ours + [name]
                mine = subprocess.run(command, cwd=directory, env=env, capture_output=True)
                ref = subprocess.run(["hexdump", "-vC"] + theirs + [name], cwd=directory,
                                     capture_output=True, check=True)
                my_rows = mine.stdout.split(b"\n")[:-2]
                ref_rows = ref.stdout.split(b"\n")[:-2]
                ok = mine.returncode == 0 and mine.stderr == b"" and my_rows == ref_rows
                if ok:
                    passed += 1
                else:
                    failed += 1
                    first = next((i for i, (a, b) in enumerate(zip(my_rows, ref_rows)) if a != b),
                                 min(len(my_rows), len(ref_rows)))
                    print(f"FAIL {name} {' '.join(ours)}: rc {mine.returncode}, "
                          f"{len(my_rows)} rows vs {len(ref_rows)}; first difference at row {first}")
                    if first < len(my_rows):
                        print("  ours:    ", my_rows[first])
                    if first < len(ref_rows):
                        print("  hexdump: ", ref_rows[first])
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
