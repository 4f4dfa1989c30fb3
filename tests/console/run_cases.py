#!/usr/bin/env python3
"""Runs every console case of the cases_*.py tables against one binary.

usage: run_cases.py BINARY [--wine] [-k SUBSTRING]

The same tables run against the native binary directly and against the Windows binary under
Wine, so both builds are held to the same bytes on standard output and standard error.
"""
import argparse
import concurrent.futures
import difflib
import glob
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

WINE = "/usr/lib/wine/wine64"


def load_cases():
    cases = []
    for path in sorted(glob.glob(os.path.join(HERE, "cases_*.py"))):
        name = os.path.splitext(os.path.basename(path))[0]
        loader_info = importlib.util.spec_from_file_location(name, path)
        module = importlib.util.module_from_spec(loader_info)
        loader_info.loader.exec_module(module)
        cases.extend(module.CASES)
    return cases


def environment(case, wine):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    for key in [k for k in env if k.startswith("WRENFOLD_") or k.startswith("KVARC_")]:
        env.pop(key)
    env["LC_ALL"] = "C"
    if wine:
        env["WINEDEBUG"] = "-all"
    for key, value in case.env.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


def show(data):
    return data.decode("utf-8", "backslashreplace")


def run_case(case, binary, wine):
    platform = "windows" if wine else "linux"
    want = case.expected(platform)
    workdir = tempfile.mkdtemp(prefix="byteowl-case-")
    try:
        for name, content in case.files.items():
            path = os.path.join(workdir, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
        if case.setup:
            case.setup(workdir)
        command = ([WINE, binary] if wine else [binary]) + case.args
        sink = open(case.stdout_to, "wb") if case.stdout_to else subprocess.PIPE
        try:
            proc = subprocess.run(command, cwd=workdir, env=environment(case, wine),
                                  input=case.stdin if case.stdin is not None else b"",
                                  stdout=sink, stderr=subprocess.PIPE, timeout=120)
        finally:
            if case.stdout_to:
                sink.close()
        if proc.stdout is None:
            proc.stdout = b""
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    problems = []
    for key in ("stdout", "stderr"):
        got = getattr(proc, key)
        if got != want[key]:
            diff = difflib.unified_diff(show(want[key]).splitlines(True), show(got).splitlines(True),
                                        "expected " + key, "actual " + key)
            problems.append("".join(diff) or f"{key}: expected {want[key]!r}, got {got!r}")
    if proc.returncode != want["rc"]:
        problems.append(f"exit status: expected {want['rc']}, got {proc.returncode}")
    return case, problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("-k", dest="filter", default="")
    opts = parser.parse_args()
    binary = os.path.abspath(opts.binary)
    platform = "windows" if opts.wine else "linux"
    cases = [c for c in load_cases() if opts.filter in c.name and platform in c.platforms]
    names = [c.name for c in cases]
    duplicates = {n for n in names if names.count(n) > 1}
    if duplicates:
        print("duplicate case names: " + ", ".join(sorted(duplicates)))
        print(f"0 passed, {len(cases)} failed")
        return 1
    passed = failed = 0
    workers = 6 if opts.wine else 8
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        for case, problems in pool.map(lambda c: run_case(c, binary, opts.wine), cases):
            if problems:
                failed += 1
                print(f"FAIL {case.name} (args {case.args})")
                for p in problems:
                    print("  " + p.replace("\n", "\n  "))
            else:
                passed += 1
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
