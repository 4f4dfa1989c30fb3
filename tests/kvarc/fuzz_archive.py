#!/usr/bin/env python3
"""Builds the archiver's fuzz target with clang and runs it for a bounded time.

usage: fuzz_archive.py SOURCE_DIR WORK_DIR SECONDS

The corpus starts from the seeds beside this script and grows in WORK_DIR/corpus; the target
extracts into WORK_DIR/scratch and traps if anything appears there but its own two names. Ends
with the usual "N passed, N failed" line: one pass when the run found no crash, leak or hang.
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

source, work, seconds = sys.argv[1], sys.argv[2], sys.argv[3]
here = os.path.join(source, "tests", "kvarc")
os.makedirs(work, exist_ok=True)
binary = os.path.join(work, "fuzz_archive")
units = ["cli.cpp", "console_posix.cpp", "crc32.cpp", "create.cpp", "dest_posix.cpp", "dest_tree.cpp",
         "extract.cpp", "format.cpp", "fs_posix.cpp", "interrupt_posix.cpp", "list.cpp", "lzip.cpp",
         "paths.cpp", "pool.cpp", "reader.cpp", "reader_recovery.cpp", "recovery.cpp", "runs.cpp",
         "salvage.cpp", "source_posix.cpp", "temporary.cpp", "text.cpp", "gf.cpp", "bch_code.cpp",
         "bch_blob.cpp", "rs16.cpp"]
flags = ["/usr/bin/clang++", "-std=c++20", "-g", "-O1", "-fsanitize=fuzzer,address,undefined",
         "-fno-sanitize-recover=all", "-DKVARC_VERSION=\"fuzz\"", "-I", source]
sources = [os.path.join(here, "fuzz_archive.cpp")] + [os.path.join(source, "kvarc", u) for u in units]
objects = [os.path.join(work, os.path.basename(s) + ".o") for s in sources]


def compile_one(pair):
    return subprocess.run(flags + ["-c", pair[0], "-o", pair[1]]).returncode


# One compiler per core: the sanitized build of every unit is most of this test's time.
with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 1) as pool:
    compiled = list(pool.map(compile_one, zip(sources, objects)))
if any(compiled) or subprocess.run(flags + ["-o", binary] + objects + ["-llz", "-lpthread"]).returncode != 0:
    print("building the fuzz target failed")
    print("0 passed, 1 failed")
    sys.exit(1)

corpus = os.path.join(work, "corpus")
os.makedirs(corpus, exist_ok=True)
seeds = os.path.join(here, "fuzz_seeds")
for name in os.listdir(seeds):
    shutil.copy(os.path.join(seeds, name), corpus)
scratch = os.path.join(work, "scratch")
shutil.rmtree(scratch, ignore_errors=True)

run = subprocess.run([binary, corpus, f"-max_total_time={seconds}", "-timeout=10",
                      "-rss_limit_mb=2048", "-max_len=20000", "-print_final_stats=1",
                      f"-artifact_prefix={work}/"],
                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                     env=dict(os.environ, KVARC_FUZZ_SCRATCH=scratch))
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
