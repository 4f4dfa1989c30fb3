#!/usr/bin/env python3
"""An interrupted conversion removes its directory and ends with the interrupted status.

usage: convert_interrupt.py BYTEOWL FAKE_KVARC [--wine]

Each case starts `BYTEOWL --kvarc convert IN OUT` with a fake archiver that hangs, waits until
the archiver runs, interrupts byteowl, and checks how it ended, that the archiver did not run on,
and that its /tmp/kvarc-convert-* directory, the output and any temporary file are gone. Natively
SIGINT, SIGTERM and SIGHUP go to byteowl alone (it must pass them on); under Wine, where SIGTERM
kills a Windows program outright, SIGINT goes to the process group as a terminal's Ctrl-C does.
"""
import io
import os
import shutil
import signal
import struct
import subprocess
import sys
import tarfile
import tempfile
import time

WINE = "/usr/lib/wine/wine64"
# What a Windows program ended with STATUS_CONTROL_C_EXIT (0xC000013A) shows as under Wine.
WINE_CONTROL_C_STATUS = 0xC000013A & 0xFF
HANG_SECONDS = 60


def conversion_dir_of(log):
    """The conversion directory named in the archiver's arguments (other programs on the machine
    may be converting at the same time, so counting directories would not tell which)."""
    with open(log, "rb") as f:
        args = f.read().decode().split("\n")[0].split("\x1f")
    match = [a for a in args if a.startswith("/tmp/kvarc-convert-")]
    return "/".join(match[0].split("/")[:3]) if match else None


def entry(path, data=None):
    """One container entry as the fake archiver reads it: a directory when there is no data."""
    size = 0 if data is None else len(data)
    flags = 2 if data is None else 0
    head = struct.pack("<HBBBBQQQ", len(path), 6, 0, flags, 0, size, size, size) + bytes(50)
    return head + path.encode() + (data or b"")


def write_inputs(workdir):
    files = {"pkg/a.txt": b"alpha\n", "pkg/sub/b.bin": bytes(range(256)) * 64}
    with tarfile.open(os.path.join(workdir, "in.tar"), "w") as t:
        for name, data in files.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
    container = (b"KVAR\x05" + bytes(11) + entry("pkg") + entry("pkg/sub")
                 + b"".join(entry(name, data) for name, data in files.items()) + b"\0\0")
    with open(os.path.join(workdir, "in.kvarc"), "wb") as f:
        f.write(container)


def wait_for_archiver(log, proc, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(log):
            with open(log, "rb") as f:
                if f.read().endswith(b"\n"):
                    return True
        if proc.poll() is not None:
            return False
        time.sleep(0.05)
    return False


def group_ends(pgid, timeout=5):
    """Whether every process of the group is gone within the timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            os.killpg(pgid, 0)
        except ProcessLookupError:
            return True
        time.sleep(0.05)
    return False


def run_case(byteowl, fake, wine, label, args, signal_number):
    problems = []
    workdir = tempfile.mkdtemp(prefix="kvarcwrap-interrupt-")
    try:
        fake_copy = os.path.join(workdir, os.path.basename(fake))
        shutil.copy(fake, fake_copy)
        write_inputs(workdir)
        log = os.path.join(workdir, "archiver.log")
        env = dict(os.environ, KVARC_BIN=fake_copy, FAKE_KVARC_LOG=log,
                   FAKE_KVARC_HANG=str(HANG_SECONDS), LC_ALL="C")
        env.pop("FAKE_KVARC_RC", None)
        if wine:
            env["WINEDEBUG"] = "-all"
        command = ([WINE, byteowl] if wine else [byteowl]) + ["--kvarc", "convert", *args]
        started = time.monotonic()
        # Files, not pipes: an archiver that runs on must not keep the test waiting for their end.
        stdout_path = os.path.join(workdir, "stdout")
        with open(stdout_path, "wb") as stdout:
            proc = subprocess.Popen(command, cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                                    stdout=stdout, stderr=subprocess.DEVNULL, start_new_session=True)
        if not wait_for_archiver(log, proc):
            problems.append("the archiver never ran")
        made = conversion_dir_of(log)
        if not made or not os.path.isdir(made):
            problems.append(f"no conversion directory while converting: {made!r}")
        if wine:
            os.killpg(proc.pid, signal_number)
        else:
            proc.send_signal(signal_number)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            problems.append("byteowl did not end after the interruption")
        elapsed = time.monotonic() - started
        want = WINE_CONTROL_C_STATUS if wine else -signal_number
        if proc.returncode != want:
            problems.append(f"exit status {proc.returncode}, expected {want}")
        if elapsed > HANG_SECONDS / 2:
            problems.append(f"took {elapsed:.1f} s: the archiver ran on")
        if not wine and not group_ends(proc.pid):
            problems.append("the archiver runs on after byteowl ended")
        with open(stdout_path, "rb") as f:
            stdout = f.read()
        if b"converted" in stdout:
            problems.append(f"reported success: {stdout!r}")
        if made and os.path.exists(made):
            problems.append(f"conversion directory left: {made}")
        if os.path.exists(os.path.join(workdir, args[1])):
            problems.append(f"{args[1]} exists")
        stray = [n for n in os.listdir(workdir) if "kvarc-tmp" in n]
        if stray:
            problems.append(f"temporary files left: {stray}")
    finally:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, UnboundLocalError):
            pass
        shutil.rmtree(workdir, ignore_errors=True)
    for p in problems:
        print(f"FAIL {label}: {p}")
    return not problems


def main():
    byteowl, fake = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    wine = "--wine" in sys.argv[3:]
    if wine:
        cases = [("Ctrl-C while a .kvarc input is extracted", ["in.kvarc", "out.tar"], signal.SIGINT)]
    else:
        cases = [(f"{signal.Signals(s).name} while {what}", args, s)
                 for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
                 for what, args in [("a .tar input is packed", ["in.tar", "out.kvarc"]),
                                    ("a .kvarc input is extracted", ["in.kvarc", "out.tar"])]]
    passed = sum(run_case(byteowl, fake, wine, *c) for c in cases)
    print(f"{passed} passed, {len(cases) - passed} failed")
    return 0 if passed == len(cases) else 1


if __name__ == "__main__":
    sys.exit(main())
