#!/usr/bin/env python3
"""Adds up the test results of ctest JUnit reports into one closing line.

usage: count_results.py REPORT.xml ...

A GoogleTest executable counts its own tests, a script test its own "N passed, N failed" line;
a ctest test that printed neither counts as one test. A test that failed without reporting a
failure of its own (a crash, a time-out) adds one failure.
"""
import re
import sys
import xml.etree.ElementTree as ET

GTEST_PASSED = re.compile(r"^\[  PASSED  \] (\d+) tests?\.", re.M)
GTEST_FAILED = re.compile(r"^\[  FAILED  \] (\d+) tests?, listed below", re.M)
PLAIN = re.compile(r"^(\d+) passed, (\d+) failed", re.M)


def count(report):
    passed = failed = 0
    for case in ET.parse(report).getroot().iter("testcase"):
        out = "".join(e.text or "" for e in case.iter("system-out"))
        ok = case.get("status") in ("run", "passed", None) and case.find("failure") is None \
            and case.find("error") is None
        if case.find("skipped") is not None:
            continue
        p = sum(int(n) for n in GTEST_PASSED.findall(out))
        f = sum(int(n) for n in GTEST_FAILED.findall(out))
        for a, b in PLAIN.findall(out):
            p += int(a)
            f += int(b)
        if p == 0 and f == 0:
            p, f = (1, 0) if ok else (0, 1)
        elif not ok and f == 0:
            f = 1
        passed += p
        failed += f
    return passed, failed


def main():
    passed = failed = 0
    for report in sys.argv[1:]:
        p, f = count(report)
        print(f"{report}: {p} passed, {f} failed")
        passed += p
        failed += f
    print(f"{passed} passed, {failed} failed")


if __name__ == "__main__":
    main()
