#!/usr/bin/env python3
"""The programs of this build tree are hardened as the packages are: on Linux as
hardening-check asks, on Windows with the ASLR and DEP marks and the stack protector.

usage: check_hardening.py linux|windows PROGRAM...
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hardening  # noqa: E402
import unpacked  # noqa: E402


def main():
    system, programs = sys.argv[1], sys.argv[2:]
    failures = unpacked.Failures()
    for program in programs:
        if system == "linux":
            problems = hardening.linux_problems(program)
        else:
            problems = hardening.windows_problems(program, symbols=True)
        failures.check(not problems, f"{os.path.basename(program)}: {problems}")
    return failures.finish("hardening")


if __name__ == "__main__":
    sys.exit(main())
