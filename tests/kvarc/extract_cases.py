#!/usr/bin/env python3
"""Extraction through the kvarc binary, hostile as a user can be: names that collide, a
directory swapped for a link while kvarc writes into it, modes under two umasks and as an
ordinary user, and an archive that declares far more than it holds.

usage: extract_cases.py [--race ROUNDS] KVARC [RUNNER ...]   (RUNNER: e.g. wine64 for kvarc.exe)

--race ROUNDS runs only the race, for ROUNDS rounds: a loop that hunts a rare interleaving.

Archives are written here with the container's own layout (empty files need no lzip data).
Ends with the usual "N passed, N failed" line.
"""
import ctypes
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

args = sys.argv[1:]
race_only = None
if args[:1] == ["--race"]:
    race_only, args = int(args[1]), args[2:]
binary, runner = args[0], args[1:]
WINDOWS = bool(runner) or binary.endswith(".exe")
results = {"passed": 0, "failed": 0}


def check(ok, what):
    results["passed" if ok else "failed"] += 1
    if not ok:
        print(f"FAIL {what}")


# --- archives by hand -------------------------------------------------------------------------

def file_header():
    head = b"KVAR" + bytes([5]) + bytes(7)
    return head + struct.pack("<I", zlib.crc32(head))


def entry_header(path, directory=False, original=0, blob=0, member_bytes=0, mode=0o644):
    b = bytearray(80)
    struct.pack_into("<HBBBB", b, 0, len(path), 6, 1 if directory else 0, 2 if directory else 0, 0)
    struct.pack_into("<QQQIqIII", b, 6, original, blob, blob, mode, 1700000000, 0, 0, member_bytes)
    struct.pack_into("<I", b, 76, zlib.crc32(bytes(b[:76]) + path))
    return bytes(b)


def end_record(count):
    b = bytearray(80)
    struct.pack_into("<Q", b, 6, count)
    struct.pack_into("<I", b, 76, zlib.crc32(bytes(b[:76])))
    return bytes(b)


def hand_archive(path, entries):
    """Entries: (stored path as bytes, is a directory); files are empty."""
    with open(path, "wb") as f:
        f.write(file_header())
        for name, directory in entries:
            f.write(entry_header(name, directory, mode=0o755 if directory else 0o644) + name)
        f.write(end_record(len(entries)))


def run(args, cwd, **kw):
    return subprocess.run(runner + [binary] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def names_below(top):
    found = []
    for here, dirs, files in os.walk(top):
        for n in dirs + files:
            found.append(os.path.relpath(os.path.join(here, n), top))
    return sorted(found)


# --- one archive never becomes one file ---------------------------------------------------------

F, D = False, True
# (name, entries, extra options, platform (None both, "posix", "windows"), status,
#  parts of standard error, names in the destination afterwards)
COLLISIONS = [
    ("the same name twice", [(b"same", F), (b"same", F)], ["-y"], None, 1,
     ["kvarc: same: not extracted (collides with same)\n"], ["same"]),
    ("the same name twice without -y", [(b"same", F), (b"same", F)], [], None, 1,
     ["kvarc: same: not extracted (collides with same)\n"], ["same"]),
    ("names that differ in case", [(b"README", F), (b"readme", F)], ["-y"], "windows", 1,
     ["kvarc: readme: not extracted (collides with README)\n"], ["README"]),
    ("names that differ in case", [(b"README", F), (b"readme", F)], ["-y"], "posix", 0,
     [], ["README", "readme"]),
    ("directories that differ in case", [(b"a/x", F), (b"A/x", F)], ["-y"], "windows", 1,
     ["kvarc: A/x: not extracted (collides with a/x)\n"], ["a", "a/x"]),
    ("a directory and a file that differ in case", [(b"d", D), (b"D", F)], ["-y"], "windows", 1,
     ["D: exists and is a directory\n"], ["d"]),
    ("Latin-1 names", [(b"caf\xe9", F), (b"caf\xe8", F)], ["-y"], "windows", 1,
     [": not extracted (name not valid UTF-8)\n"], []),
    ("Latin-1 names", [(b"caf\xe9", F), (b"caf\xe8", F)], ["-y"], "posix", 0, [], None),
    ("a device name before an extension", [(b"CON .txt", F), (b"ok", F)], ["-y"], "windows", 1,
     ["kvarc: CON .txt: not extracted (Windows device name)\n"], ["ok"]),
]


def collisions(work):
    for name, entries, options, platform, status, messages, extracted in COLLISIONS:
        if platform == ("posix" if WINDOWS else "windows"):
            continue
        d = tempfile.mkdtemp(dir=work)
        hand_archive(os.path.join(d, "c.kvarc"), entries)
        r = run(["-d"] + options + ["c.kvarc", "dest"], d)
        err = r.stderr.decode("utf-8", "replace")
        problems = [f"status {r.returncode}, expected {status}"] if r.returncode != status else []
        problems += [f"stderr lacks {m!r}: {err!r}" for m in messages if m not in err]
        if status == 0 and err:
            problems.append(f"stderr not empty: {err!r}")
        below = names_below(os.path.join(d, "dest"))
        if extracted is not None and below != extracted:
            problems.append(f"destination holds {below}, expected {extracted}")
        if extracted is None and len(below) != len(entries):
            problems.append(f"destination holds {below}")
        check(not problems, f"collision: {name}: " + "; ".join(problems))


# --- the race ----------------------------------------------------------------------------------

def same_file(archived, extracted):
    """Whether an extracted file is the whole of the archived one, with its time: a file that
    failed half-way must not stay under its name."""
    if not os.path.lexists(archived):
        return False
    a, e = os.lstat(archived), os.lstat(extracted)
    if stat.S_ISDIR(a.st_mode) or stat.S_ISDIR(e.st_mode):
        return stat.S_ISDIR(a.st_mode) == stat.S_ISDIR(e.st_mode)
    with open(archived, "rb") as f, open(extracted, "rb") as g:
        return f.read() == g.read() and abs(a.st_mtime_ns - e.st_mtime_ns) < 1000


_libc = ctypes.CDLL(None, use_errno=True)
RENAME_EXCHANGE = 2
AT_FDCWD = -100


def exchange(a, b):
    """Swaps two names in one step (renameat2): the link appears and the directory comes back
    with no moment between where the name is missing."""
    if _libc.renameat2(AT_FDCWD, a.encode(), AT_FDCWD, b.encode(), RENAME_EXCHANGE) != 0:
        err = ctypes.get_errno()
        raise OSError(err, os.strerror(err), a)


def race(work, rounds, replacing=False):
    """Extracts a tree of 300 files while a thread keeps swapping dest/top/sub for a link to a
    folder outside: nothing may appear outside, and no temporary file may stay anywhere. A fresh
    tree each round, or with `replacing` one extracted before, whose files -y replaces."""
    what = "race, replacing" if replacing else "race"
    d = os.path.join(work, "race-replacing" if replacing else "race")
    src = os.path.join(d, "top")
    os.makedirs(os.path.join(src, "sub", "deeper"))
    for i in range(300):
        where = "sub" if i % 3 else os.path.join("sub", "deeper")
        with open(os.path.join(src, where, f"f{i:03d}"), "wb") as f:
            f.write(b"x" * (i * 7))
    r = run(["-c", "-0", "-e", "0", "top", "race.kvarc"], d)
    check(r.returncode == 0, f"{what}: archive created: {r.stderr!r}")
    outside = os.path.join(d, "outside")
    os.makedirs(outside)
    dest = os.path.join(d, "dest")
    sub = os.path.join(dest, "top", "sub")
    swaps = 0
    leftovers = []
    half_made = []
    swapped_rounds = 0
    for done in range(1, rounds + 1):
        before = swaps
        shutil.rmtree(dest, ignore_errors=True)
        if replacing:
            r = run(["-d", "race.kvarc", "dest"], d)
            check(r.returncode == 0, f"{what}: the tree to replace extracted: {r.stderr!r}")
        proc = subprocess.Popen(runner + [binary, "-d", "-y", "race.kvarc", "dest"], cwd=d,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        # Two ways, taken in turn: renamed away with a link put in its place and back, which
        # leaves moments where the name is missing, and exchanged with a link in one step,
        # which gives the link back the instant it goes, so a check made by path just after
        # an open through the link sees the real directory.
        link = sub + ".link"
        at_once = False
        while proc.poll() is None:
            try:
                if os.path.isdir(sub) and not os.path.islink(sub):
                    at_once = not at_once
                    if at_once:
                        if not os.path.lexists(link):
                            os.symlink(outside, link)
                        exchange(sub, link)
                        swaps += 1
                        time.sleep(0.0002)
                        exchange(link, sub)
                    else:
                        os.rename(sub, sub + ".away")
                        os.symlink(outside, sub)
                        swaps += 1
                        time.sleep(0.0005)
                        os.unlink(sub)
                        os.rename(sub + ".away", sub)
            except OSError:
                pass
        proc.wait()
        if os.path.islink(link):
            os.unlink(link)
        swapped_rounds += swaps > before
        leftovers += [n for n in names_below(d) if ".kvarc-tmp" in n]
        half_made += [n for n in names_below(dest) if ".kvarc-tmp" not in n
                      and not same_file(os.path.join(d, n.replace("sub.away", "sub")), os.path.join(dest, n))]
        if os.listdir(outside) or leftovers or half_made:
            break
    check(not os.listdir(outside), f"{what}: names outside the destination: {os.listdir(outside)[:5]}")
    check(not leftovers, f"{what}: temporary files left: {leftovers[:5]}")
    check(not half_made, f"{what}: files left that differ from the archived ones: {half_made[:5]}")
    check(swapped_rounds * 2 >= done, f"{what}: the directory was swapped in {swapped_rounds} of {done} rounds")


# --- modes -------------------------------------------------------------------------------------

def modes(work):
    """Like tar: as an ordinary user the stored mode less the umask, as root the stored mode;
    never set-user-id, set-group-id or sticky; an existing directory keeps its mode; DESTDIR
    and the directories made for it get 0777 less the umask."""
    d = os.path.join(work, "modes")
    src = os.path.join(d, "top")
    os.makedirs(os.path.join(src, "open"))
    for name, mode in (("tool", 0o4755), ("shared", 0o666), ("sticky", 0o1777)):
        open(os.path.join(src, name), "wb").close()
        os.chmod(os.path.join(src, name), mode)
    os.chmod(os.path.join(src, "open"), 0o777)
    r = run(["-c", "-1", "-e", "0", "top", "m.kvarc"], d)
    check(r.returncode == 0, f"modes: archive created: {r.stderr!r}")
    os.chmod(d, 0o777)
    os.chmod(os.path.join(d, "m.kvarc"), 0o644)
    listed = run(["-l", "m.kvarc"], d)
    check(b"never restored" in listed.stderr and b"rwsr" not in listed.stdout,
          f"modes: the listing says set-user-id is not restored: {listed.stderr!r}")
    as_root = os.geteuid() == 0
    users = [("root", [])] if as_root else []
    users.append(("nobody", ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
                  if as_root else []))
    for user, prefix in users:
        for umask in (0o022, 0o077):
            dest = f"dest-{user}-{umask:o}"
            os.makedirs(os.path.join(d, dest, "top"))
            os.chmod(os.path.join(d, dest), 0o777)
            os.chmod(os.path.join(d, dest, "top"), 0o700)
            if prefix:
                os.chown(os.path.join(d, dest), 65534, 65534)
                os.chown(os.path.join(d, dest, "top"), 65534, 65534)
            fresh = dest + "-new"
            mask = 0 if user == "root" else umask
            for target in (dest, fresh):
                r = subprocess.run(prefix + ["sh", "-c", f"umask {umask:o} && exec \"$0\" \"$@\"", binary,
                                             "-d", "-y", "m.kvarc", target], cwd=d,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                check(r.returncode == 0, f"modes: {user} umask {umask:o} into {target}: {r.stderr!r}")
            want = {"top/tool": 0o755 & ~mask, "top/shared": 0o666 & ~mask,
                    "top/sticky": 0o777 & ~mask, "top/open": 0o777 & ~mask}
            for name, mode in want.items():
                got = stat.S_IMODE(os.lstat(os.path.join(d, fresh, name)).st_mode)
                check(got == mode, f"modes: {user} umask {umask:o}: {name} {got:o}, expected {mode:o}")
            got = stat.S_IMODE(os.lstat(os.path.join(d, fresh)).st_mode)
            check(got == 0o777 & ~umask, f"modes: {user} umask {umask:o}: new DESTDIR {got:o}")
            got = stat.S_IMODE(os.lstat(os.path.join(d, dest, "top")).st_mode)
            check(got == 0o700, f"modes: {user} umask {umask:o}: existing directory became {got:o}")


# --- memory ------------------------------------------------------------------------------------

def memory(work):
    """An archive of a few KB on disk, sparse, declaring a member of 2 GiB: -t and -d stay under
    a fixed limit and call it damaged."""
    d = os.path.join(work, "memory")
    os.makedirs(d)
    archive = os.path.join(d, "sparse.kvarc")
    blob = 2 << 30
    with open(archive, "wb") as f:
        f.write(file_header())
        f.write(entry_header(b"bomb", original=1 << 20, blob=blob, member_bytes=1 << 20) + b"bomb")
        f.seek(blob, os.SEEK_CUR)
        f.write(end_record(1))
    limit_kib = 400 * 1024
    for args in (["-t", "sparse.kvarc"], ["-d", "sparse.kvarc", "dest"]):
        proc = subprocess.Popen(runner + [binary] + args, cwd=d, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        err = proc.stderr.read()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        check(proc.returncode == 1 and b"bomb: damaged beyond repair" in err,
              f"memory: {args[0]} status {proc.returncode}: {err!r}")
        check(usage.ru_maxrss < limit_kib, f"memory: {args[0]} peaked at {usage.ru_maxrss} KiB")


def main():
    work = tempfile.mkdtemp(prefix="kvarc-extract-")
    try:
        os.chmod(work, 0o755)
        if race_only is not None:
            race(work, race_only)
            print(f"{results['passed']} passed, {results['failed']} failed")
            return 1 if results["failed"] else 0
        collisions(work)
        # Wine renames and deletes by the path a file was opened under, so while the directory
        # is swapped for a link it can neither put a replacement in place nor remove the
        # temporary file beside it (Windows does both through the handle). Under Wine only a
        # fresh tree is raced: its files are created in place, with no temporary.
        race(work, 60 if WINDOWS else 300)
        if not WINDOWS:
            race(work, 50, replacing=True)
            modes(work)
        memory(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{results['passed']} passed, {results['failed']} failed")
    return 1 if results["failed"] else 0


sys.exit(main())
