#!/usr/bin/env python3
"""Prints the tables of bench/dump.sh from hyperfine's JSON results."""
import json
import os
import sys

results = sys.argv[1]


def medians(tag):
    with open(os.path.join(results, tag + ".json")) as f:
        return [(r["command"], r["median"]) for r in json.load(f)["results"]]


def table(title, rows, base_name, ratio_label):
    base = dict(rows)[base_name]
    print(f"\n{title}")
    print(f"  {'command':<24} {'median s':>10} {ratio_label:>22}")
    for name, median in rows:
        print(f"  {name:<24} {median:>10.4f} {base / median:>22.4f}")


for tag in ("binaries", "random", "text"):
    table(f"64 MiB {tag}", medians(tag), "byteowl", "byteowl/peer")
table("1 GiB sparse file", medians("sparse"), "byteowl", "byteowl/peer")
for tag in ("binaries", "random", "text"):
    rows = medians(tag + "-paths")
    base = dict(rows)["width 16"]
    print(f"\npaths on 64 MiB {tag}")
    print(f"  {'command':<24} {'median s':>10} {'cost/width 16':>22}")
    for name, median in rows:
        print(f"  {name:<24} {median:>10.4f} {median / base:>22.4f}")
rows = medians("wine")
print("\nWindows build under Wine on 64 MiB binaries")
print(f"  {'command':<24} {'median s':>10} {'time/native':>22}")
native = dict(rows)["native"]
for name, median in rows:
    print(f"  {name:<24} {median:>10.4f} {median / native:>22.4f}")
print("\nbyteowl peak RSS")
for name in ("binaries", "random", "text", "sparse-1g"):
    with open(os.path.join(results, "rss-" + name)) as f:
        kib = int(f.read().split()[-1])
    print(f"  {name:<24} {kib / 1024:>8.1f} MiB")
