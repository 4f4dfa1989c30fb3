"""What makes a program hardened on each system, as a list of what a program lacks.

Linux: what hardening-check reports (PIE, stack protector, fortified calls, RELRO, BIND_NOW).
Its control flow check is replaced: Debian 12's C library start files (Scrt1.o, crti.o, crtn.o)
carry no IBT/SHSTK property, so the linker marks no program on this system as protected, not
even Debian's own. That the code is compiled for it shows in the endbr64 instructions that
-fcf-protection puts at every indirect branch target, which is checked instead: the start
files bring two of them to any program (Debian's /usr/bin/ls has just those), our programs
hundreds.

Windows: the linker's ASLR, high-entropy ASLR and DEP marks in the DLL characteristics, with
the relocations that ASLR needs, and (where the symbols are still there) mingw-w64's stack
protector linked in.
"""
import subprocess

MINGW_OBJDUMP = "x86_64-w64-mingw32-objdump"
MIN_BRANCH_TARGETS = 50
WINDOWS_MARKS = ["HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"]


def run(*command):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def linux_problems(program):
    problems = []
    checked = run("hardening-check", "--nocfprotection", "--quiet", program)
    if checked.returncode != 0:
        problems.append(f"hardening-check: {checked.stdout.strip()}")
    code = run("objdump", "-d", "--no-show-raw-insn", program)
    branch_targets = code.stdout.count("endbr64")
    if code.returncode != 0 or branch_targets < MIN_BRANCH_TARGETS:
        problems.append(f"{branch_targets} endbr64 in the code: built without -fcf-protection")
    return problems


def windows_problems(program, symbols):
    """symbols: the program still has its symbol table (the build tree's, not the zip's)."""
    problems = []
    headers = run(MINGW_OBJDUMP, "-p", program).stdout
    start = headers.find("DllCharacteristics")
    marks = headers[start:headers.find("SizeOfStackReserve", start)] if start >= 0 else ""
    missing = [m for m in WINDOWS_MARKS if m not in marks]
    if missing:
        problems.append(f"DllCharacteristics lack {missing}")
    relocations = [l for l in headers.splitlines() if "Base Relocation Directory" in l]
    if not relocations or relocations[0].split()[2] == "00000000":
        problems.append("no base relocations, so the loader cannot move the program")
    if symbols and "__stack_chk_fail" not in run(MINGW_OBJDUMP, "-t", program).stdout:
        problems.append("no stack protector (__stack_chk_fail) linked in")
    return problems
