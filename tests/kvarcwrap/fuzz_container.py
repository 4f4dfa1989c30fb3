#!/usr/bin/env python3
"""Builds the container-reader fuzz target with clang and runs it for a bounded time.

usage: fuzz_container.py SOURCE_DIR WORK_DIR SECONDS

The corpus starts from the seeds beside this script and grows in WORK_DIR/corpus. Ends with the
usual "N passed, N failed" line: one pass when the run found no crash, leak or hang.
"""
import os
import re
import shutil
import subprocess
import sys

source, work, seconds = sys.argv[1], sys.argv[2], sys.argv[3]
here = os.path.join(source, "tests", "kvarcwrap")
os.makedirs(work, exist_ok=True)
binary = os.path.join(work, "fuzz_container")
units = ["container.cpp", "fs.cpp", "fs_posix.cpp", "interrupt_posix.cpp", "paths.cpp", "ratio.cpp",
         "run_posix.cpp"]
build = ["/usr/bin/clang++", "-std=c++20", "-g", "-O1", "-fsanitize=fuzzer,address,undefined",
         "-fno-sanitize-recover=all", "-I", source, "-o", binary,
         os.path.join(here, "fuzz_container.cpp")] + [os.path.join(source, "kvarcwrap", u) for u in units]
if subprocess.run(build).returncode != 0:
    print("building the fuzz target failed")
    print("0 passed, 1 failed")
    sys.exit(1)

corpus = os.path.join(work, "corpus")
os.makedirs(corpus, exist_ok=True)
seeds = os.path.join(here, "fuzz_seeds")
for name in os.listdir(seeds):
    shutil.copy(os.path.join(seeds, name), corpus)

run = subprocess.run([binary, corpus, f"-max_total_time={seconds}", "-timeout=10",
                      "-rss_limit_mb=2048", "-max_len=4096", "-print_final_stats=1",
                      f"-artifact_prefix={work}/"],
                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
log = run.stdout
runs = re.search(r"stat::number_of_executed_units:\s*(\d+)", log)
took = re.search(r"Done (\d+) runs in (\d+) second", log)
print(f"executions: {runs.group(1) if runs else '?'}, time: {took.group(2) if took else '?'} s, "
      f"corpus: {len(os.listdir(corpus))} files")
if run.returncode != 0:
    print(log[-6000:])
    print("0 passed, 1 failed")
    sys.exit(1)
print("1 passed, 0 failed")
