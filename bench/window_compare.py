#!/usr/bin/env python3
"""Prints the window benchmark's figures on both builds, median over the rounds, with the
Windows/native ratio. Reads the reports native.N and windows.N from the given directory."""
import glob
import os
import re
import statistics
import sys

results = sys.argv[1]


def figures(path):
    """The report's timings in ms, by the name this table gives them."""
    found = {}
    with open(path) as f:
        for line in f:
            m = re.match(r"window start-up to the first complete frame: ([\d.]+) ms", line)
            if m:
                found["start-up to the first frame"] = float(m.group(1))
            m = re.match(r"(\d+-byte dump, width \d+)\s+([\d.]+)\s+([\d.]+)\s+[\d.]+\s+([\d.]+) ms",
                         line)
            if m:
                found[f"full redraw, {m.group(1)}"] = float(m.group(2))
                found[f"bare Xlib rows, {m.group(1)}"] = float(m.group(3))
                found[f"new text + draw, {m.group(1)}"] = float(m.group(4))
            m = re.match(r"expose of the whole window from the retained scene: ([\d.]+) ms", line)
            if m:
                found["expose from the retained scene"] = float(m.group(1))
    return found


def medians(build):
    runs = [figures(p) for p in sorted(glob.glob(os.path.join(results, build + ".*")))]
    return len(runs), {name: statistics.median(run[name] for run in runs) for name in runs[0]}


rounds, native = medians("native")
_, windows = medians("windows")
print(f"{f'median of {rounds} rounds':<44} {'native ms':>10} {'Windows ms':>11} {'Windows/native':>15}")
for name, value in native.items():
    print(f"{name:<44} {value:>10.2f} {windows[name]:>11.2f} {windows[name] / value:>15.1f}")
