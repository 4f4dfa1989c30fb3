#!/usr/bin/env python3
"""Interrupts extractions that write many small files at once, at moments spread over the whole
run, and checks that each ends as interrupted and leaves no temporary file behind: natively
killed by SIGINT, under Wine with STATUS_CONTROL_C_EXIT (Wine turns SIGINT into a Ctrl-C event;
a Unix parent sees its low byte, 0x3a).

usage: interrupt_cases.py KVARC [RUNNER ...]   (RUNNER: e.g. wine64 for kvarc.exe)

Ends with the usual "N passed, N failed" line.
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

binary, runner = sys.argv[1], sys.argv[2:]
FILES = 6000
ROUNDS = 8 if runner else 30


def make_tree(top):
    words = [b"alpha", b"beta", b"gamma", b"delta", b"kvarc", b"tree", b"file", b"\n"]
    rng = random.Random(7)
    for i in range(FILES):
        folder = os.path.join(top, f"d{i % 40:02}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"f{i:05}.txt"), "wb") as f:
            f.write(b" ".join(rng.choice(words) for _ in range(rng.randrange(50, 2000))))


def temporaries(top):
    return [os.path.join(d, n) for d, dirs, files in os.walk(top) for n in files if "kvarc-tmp" in n]


def main():
    work = tempfile.mkdtemp(prefix="kvarc-interrupt-")
    passed = failed = 0
    try:
        make_tree(os.path.join(work, "tree"))
        subprocess.run(runner + [binary, "-c", "tree", "tree.kvarc"], cwd=work, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        start = time.time()
        subprocess.run(runner + [binary, "-d", "tree.kvarc", "whole"], cwd=work, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        took = time.time() - start
        interrupted = 0
        rng = random.Random(11)
        expected = 0xC000013A & 0xFF if runner else -signal.SIGINT
        for round_number in range(ROUNDS):
            out = os.path.join(work, f"out{round_number}")
            proc = subprocess.Popen(runner + [binary, "-d", "tree.kvarc", out], cwd=work,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            # Once files appear, then at a moment anywhere in the rest of the run.
            deadline = time.time() + 60
            while not os.path.isdir(out) and proc.poll() is None and time.time() < deadline:
                time.sleep(0.001)
            time.sleep(rng.uniform(0, took * 0.8))
            proc.send_signal(signal.SIGINT)
            status = proc.wait(timeout=120)
            left = temporaries(out) if os.path.isdir(out) else []
            if status == 0 and not left:
                continue            # ended before the signal came
            interrupted += status == expected
            if status == expected and not left:
                passed += 1
            else:
                failed += 1
                print(f"FAIL interrupted extraction, round {round_number}: status {status}, expected "
                      f"{expected}; temporary files left: {left[:5]} ({len(left)})")
            shutil.rmtree(out, ignore_errors=True)
        # Most rounds must really interrupt, or the test shows nothing.
        if interrupted * 2 < ROUNDS:
            failed += 1
            print(f"FAIL only {interrupted} of {ROUNDS} extractions were interrupted")
        else:
            passed += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


sys.exit(main())
