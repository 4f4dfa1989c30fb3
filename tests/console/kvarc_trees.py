#!/usr/bin/env python3
"""Every --kvarc command end to end with the real archiver, on generated trees.

usage: kvarc_trees.py BYTEOWL KVARC [--wine] [-k SUBSTRING]

byteowl and kvarc are copied side by side into a directory whose name has a space and letters
outside ASCII, and run with no KVARC_BIN and no archiver on PATH: the archiver is found beside
byteowl, as in a build tree or an install. The same tables run against the native build and,
with --wine, against byteowl.exe and kvarc.exe under Wine.

The console case tables compare fixed bytes; these cases compare trees and reports computed
from the tree, so they live here: round trips (create with its report, list, test, extract),
damage through test and extract, and conversions to and from the other archive formats.
"""
import argparse
import concurrent.futures
import gzip
import io
import os
import random
import shutil
import stat
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile

WINE = "/usr/lib/wine/wine64"
HEADER, ENTRY_HEADER = 16, 80
FLAG_DIRECTORY, FLAG_PARITY = 2, 4


# --- the generated tree ---------------------------------------------------------------------

def text_lines(rng, count):
    words = ["owl", "byte", "hex", "dump", "archive", "parity", "block", "member", "tree"]
    return "".join(" ".join(rng.choice(words) for _ in range(rng.randint(3, 12))) + "\n"
                   for _ in range(count)).encode()


def tree_files(rng):
    """Relative path -> (content, mode). Names with spaces, quotes, a leading "-" and UTF-8;
    empty, text and random files; a deep path; an executable and a read-only file."""
    return {
        "top/empty.txt": (b"", 0o644),
        "top/notes.txt": (text_lines(rng, 400), 0o644),
        "top/random.bin": (rng.randbytes(96 * 1024), 0o644),
        "top/sub dir/with space.txt": (b"spaced out\n", 0o644),
        "top/sub dir/-leading dash": (b"not an option\n", 0o600),
        "top/it's \u00fcml\u00e4ut \u540d\u524d.txt": (text_lines(rng, 5), 0o644),
        "top/deep/a/b/c/d/e/f/g/leaf.bin": (rng.randbytes(3000), 0o644),
        "top/run.sh": (b"#!/bin/sh\necho run\n", 0o755),
        "top/readonly.txt": (b"keep\n", 0o444),
    }


EMPTY_DIRS = ["top/empty dir"]


def write_tree(root, files, empty_dirs=()):
    for rel, (data, mode) in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
    for rel in empty_dirs:
        os.makedirs(os.path.join(root, rel), exist_ok=True)


def read_tree(root):
    """Relative path -> (content, mode, mtime) of every file, and the set of directories."""
    files, dirs = {}, set()
    for here, subdirs, names in os.walk(root):
        rel_here = os.path.relpath(here, root).replace(os.sep, "/")
        for d in subdirs:
            dirs.add(d if rel_here == "." else rel_here + "/" + d)
        for n in names:
            path = os.path.join(here, n)
            st = os.lstat(path)
            with open(path, "rb") as f:
                files[n if rel_here == "." else rel_here + "/" + n] = (
                    f.read(), stat.S_IMODE(st.st_mode), int(st.st_mtime))
    return files, dirs


# --- running byteowl ------------------------------------------------------------------------

class Runner:
    def __init__(self, byteowl, kvarc, wine, root):
        self.wine = wine
        # Both programs side by side, named as the build names them.
        self.bin_dir = os.path.join(root, "bin dir \u00e9t\u00e9")
        os.makedirs(self.bin_dir)
        self.byteowl = os.path.join(self.bin_dir, os.path.basename(byteowl))
        shutil.copy2(byteowl, self.byteowl)
        shutil.copy2(kvarc, os.path.join(self.bin_dir, "kvarc.exe" if wine else "kvarc"))
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith("KVARC_") and k != "DISPLAY"}
        # The tools that conversions run stay on PATH; any other archiver does not.
        self.env["PATH"] = os.pathsep.join(
            d for d in self.env.get("PATH", "").split(os.pathsep)
            if d and not os.path.exists(os.path.join(d, "kvarc")))
        # Wine turns Unix file names into Windows ones with the locale's character set: under
        # the C locale every name outside ASCII comes out garbled.
        self.env["LC_ALL"] = "C.UTF-8"
        if wine:
            self.env["WINEDEBUG"] = "-all"

    def __call__(self, cwd, *args):
        command = ([WINE, self.byteowl] if self.wine else [self.byteowl]) + list(args)
        proc = subprocess.run(command, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=300)
        return proc.returncode, proc.stdout.decode("utf-8", "replace"), \
            proc.stderr.decode("utf-8", "replace")


class Checks:
    """The failures of one case; a case passes when it has none."""

    def __init__(self):
        self.problems = []

    def equal(self, what, got, want):
        if got != want:
            self.problems.append(f"{what}: expected {want!r}, got {got!r}")

    def true(self, what, condition, detail=""):
        if not condition:
            self.problems.append(f"{what}{': ' + detail if detail else ''}")

    def command(self, what, result, rc=0, stdout=None, stderr=None):
        got_rc, out, err = result
        self.equal(what + " status", got_rc, rc)
        if stdout is not None:
            self.equal(what + " output", out, stdout)
        if stderr is not None:
            self.equal(what + " errors", err, stderr)
        return out, err


# --- what the archive must hold ---------------------------------------------------------------

def parse_report(text):
    """The entry lines of a ratio report: path -> (original, blob, stored, ratio, lvl, ecc), and
    the lines after them."""
    lines = text.split("\n")
    entries, rest = {}, []
    for i, line in enumerate(lines[1:], 1):
        if " entries (" in line and line.split(" ", 1)[0].isdigit():
            rest = lines[i:]
            break
        path, original, blob, stored, ratio, lvl, ecc = line.rsplit(None, 6)
        entries[path.rstrip()] = (int(original), int(blob), int(stored), ratio, lvl, ecc)
    return entries, rest


def check_report(c, report, files, dirs, level, ecc, archive_size):
    """The ratio report against the tree the archive was made from."""
    entries, rest = parse_report(report)
    file_entries = {p: e for p, e in entries.items() if p in files}
    dir_entries = {p.rstrip("/") for p in entries if p.rstrip("/") not in files}
    c.equal("files in the report", sorted(file_entries), sorted(files))
    c.true("directories in the report are the tree's", dir_entries <= dirs | {"top"},
           str(sorted(dir_entries - dirs)))
    empty = {d for d in dirs if not any(p.startswith(d + "/") for p in set(files) | dirs)}
    c.true("every empty directory is in the report", empty <= dir_entries,
           str(sorted(empty - dir_entries)))
    for path, (original, blob, stored, _, lvl, mark) in file_entries.items():
        c.equal(path + " original size", original, len(files[path][0]))
        c.equal(path + " level", lvl, level)
        if ecc == "0":
            c.equal(path + " parity mark", mark, "-")
            c.equal(path + " stored size without parity", stored, blob)
        elif blob > 0:
            c.equal(path + " parity mark", mark, "BCH")
            c.true(path + " parity takes room", stored > blob, f"{stored} <= {blob}")
    total = sum(len(f[0]) for f in files.values())
    blobs = sum(e[1] for e in entries.values())
    stored = sum(e[2] for e in entries.values())
    c.equal("count line", rest[:1], [f"{len(entries)} entries ({len(files)} files)"])
    c.equal("totals line", rest[1:2], [f"total original {total}, blob {blobs}, stored {stored}, "
                                       f"archive file {archive_size} bytes"])


def compare_trees(c, got_root, want_files, want_dirs, modes, times):
    got_files, got_dirs = read_tree(got_root)
    c.equal("files extracted", sorted(got_files), sorted(want_files))
    c.true("directories extracted", want_dirs <= got_dirs, str(sorted(want_dirs - got_dirs)))
    for path in sorted(set(got_files) & set(want_files)):
        got, want = got_files[path], want_files[path]
        c.true(path + " content", got[0] == want[0], f"{len(got[0])} bytes, want {len(want[0])}")
        if modes:
            c.equal(path + " mode", oct(got[1]), oct(want[1]))
        if times:
            c.equal(path + " modification time", got[2], want[2])


def entry_blobs(archive):
    """Path -> (offset, blob size) of each entry's compressed data in the container."""
    with open(archive, "rb") as f:
        data = f.read()
    at, blobs = HEADER, {}
    while at + ENTRY_HEADER <= len(data):
        path_length, = struct.unpack_from("<H", data, at)
        if path_length == 0:
            break
        stored, blob = struct.unpack_from("<QQ", data, at + 14)
        path = data[at + ENTRY_HEADER:at + ENTRY_HEADER + path_length].decode()
        blobs[path] = (at + ENTRY_HEADER + path_length, blob)
        at += ENTRY_HEADER + path_length + stored
    return blobs


def flip_bits(archive, bits):
    """Flips each (byte offset, bit) once."""
    with open(archive, "r+b") as f:
        for offset, bit in bits:
            f.seek(offset)
            byte = f.read(1)[0]
            f.seek(offset)
            f.write(bytes([byte ^ (1 << bit)]))


# --- the cases --------------------------------------------------------------------------------

# name, the create command's level and ecc arguments (none: the defaults), the source
ROUND_TRIPS = [
    ("a tree with the default level and parity", [], "top"),
    ("a tree stored at level 0 without parity", ["0", "0"], "top"),
    ("a tree at level 1 with the least parity", ["1", "1"], "top"),
    ("a tree at level 9 with the most parity", ["9", "7"], "top"),
    ("a single file at level 3 with parity 2", ["3", "2"], "top/notes.txt"),
]

DAMAGED_ENTRY = "top/random.bin"


def spread(count):
    """`count` bits spread evenly over an entry's data, one in each byte they fall on."""
    return lambda offset, size: [(offset + (i * 2 + 1) * size // (count * 2), i % 8)
                                 for i in range(count)]


def destroyed_run(length):
    """Every bit of `length` bytes in the middle of the entry's data."""
    return lambda offset, size: [(offset + size // 2 + i, bit)
                                 for i in range(length) for bit in range(8)]


# name, ecc, the damage, how many bits a repair must report (None: beyond repair)
DAMAGE = [
    ("eight flipped bits at parity level 4 are repaired", "4", spread(8), 8),
    ("two flipped bits at parity level 1 are repaired", "1", spread(2), 2),
    ("fourteen flipped bits at parity level 7 are repaired", "7", spread(14), 14),
    ("one flipped bit without parity is damage beyond repair", "0", spread(1), None),
    # More 4 KiB blocks than the recovery record of level 1 rebuilds, in the middle of one entry.
    ("24 destroyed kilobytes at parity level 1 are damage beyond repair", "1",
     destroyed_run(24 * 1024), None),
]


def tar_of(mode):
    def make(src_root, out):
        with tarfile.open(out, mode) as t:
            t.add(os.path.join(src_root, "top"), "top")
    return make


def zip_of(src_root, out):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for here, _, names in os.walk(os.path.join(src_root, "top")):
            for n in names:
                path = os.path.join(here, n)
                z.write(path, os.path.relpath(path, src_root))


def gz_of(src_root, out):
    with open(os.path.join(src_root, "top", "notes.txt"), "rb") as f, gzip.open(out, "wb") as g:
        g.write(f.read())


def unpack_tar(path, dest):
    with tarfile.open(path) as t:
        t.extractall(dest)


def unpack_zip(path, dest):
    # zip under the C locale stores the names' bytes without the UTF-8 mark, and unzip on Linux
    # gives those bytes back as they are; Python would read them as code page 437.
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            if not info.flag_bits & 0x800:
                info.filename = info.filename.encode("cp437").decode("utf-8")
            z.extract(info, dest)


def unpack_gz(path, dest):
    with gzip.open(path) as g, open(os.path.join(dest, "notes.txt"), "wb") as f:
        f.write(g.read())


# name, the input, how it is made from the tree, whether it holds the whole tree
TO_KVARC = [
    ("tar to kvarc", "in.tar", tar_of("w"), True),
    ("tgz to kvarc", "in.tgz", tar_of("w:gz"), True),
    ("tar.gz in capitals to kvarc", "IN.TAR.GZ", tar_of("w:gz"), True),
    ("zip to kvarc", "in.zip", zip_of, True),
    ("gz to kvarc", "notes.txt.gz", gz_of, False),
]

# name, the output, how it is unpacked, whether it holds the whole tree, whether modes survive
FROM_KVARC = [
    ("kvarc to tar", "out.tar", unpack_tar, True, True),
    ("kvarc to tgz", "out.tgz", unpack_tar, True, True),
    ("kvarc to tar.gz", "out.tar.gz", unpack_tar, True, True),
    ("kvarc to zip", "out.zip", unpack_zip, True, False),
    ("kvarc to gz", "out.gz", unpack_gz, False, False),
]


class Fixture:
    def __init__(self, run, work, wine):
        self.run, self.work, self.wine = run, work, wine
        self.files = tree_files(random.Random(20261222))
        self.src = os.path.join(work, "source")
        write_tree(self.src, self.files, EMPTY_DIRS)
        self.tree_files, self.tree_dirs = read_tree(self.src)

    def case_dir(self, name):
        path = tempfile.mkdtemp(prefix="case-", dir=self.work)
        shutil.copytree(os.path.join(self.src, "top"), os.path.join(path, "top"), symlinks=True)
        return path

    def subtree(self, src):
        """The files and directories that an archive of `src` holds, by their archived paths."""
        if src == "top":
            return self.tree_files, self.tree_dirs
        name = src.rsplit("/", 1)[-1]
        return {name: self.tree_files[src]}, set()

    def modes_and_times(self):
        # Windows has no permission bits to carry; modification times it has.
        return not self.wine, True


def round_trip(fx, name, level_ecc, src):
    c = Checks()
    cwd = fx.case_dir(name)
    level, ecc = level_ecc if level_ecc else ("6", "4")
    files, dirs = fx.subtree(src)
    out, _ = c.command("create", fx.run(cwd, "--kvarc", "create", src, "a.kvarc", *level_ecc),
                       stderr="")
    size = os.path.getsize(os.path.join(cwd, "a.kvarc")) if os.path.exists(
        os.path.join(cwd, "a.kvarc")) else -1
    first, _, report = out.partition("\n")
    c.equal("created line", first,
            f"created a.kvarc ({size} bytes) from {src} (level {level}, ecc {ecc})")
    if size < 0:
        return c.problems
    _, ratio_out, _ = fx.run(cwd, "--kvarc", "ratio", "a.kvarc")
    c.equal("report after create is the ratio report", report, ratio_out)
    check_report(c, report, files, dirs, level, ecc, size)

    listing, _ = c.command("list", fx.run(cwd, "--kvarc", "list", "a.kvarc"))
    for path in files:
        c.true("list names " + path, path in listing, listing)
    c.command("test", fx.run(cwd, "--kvarc", "test", "a.kvarc"), stdout="test OK: a.kvarc\n",
              stderr="")
    c.command("extract", fx.run(cwd, "--kvarc", "extract", "a.kvarc", "dest"),
              stdout="extracted a.kvarc -> dest\n", stderr="")
    compare_trees(c, os.path.join(cwd, "dest"), files, dirs, *fx.modes_and_times())
    return c.problems


def damaged(fx, name, ecc, damage, repaired_bits):
    c = Checks()
    cwd = fx.case_dir(name)
    archive = os.path.join(cwd, "a.kvarc")
    c.command("create", fx.run(cwd, "--kvarc", "create", "top", "a.kvarc", "6", ecc))
    blobs = entry_blobs(archive) if os.path.exists(archive) else {}
    c.true("the damaged entry is in the archive", DAMAGED_ENTRY in blobs, str(sorted(blobs)))
    if c.problems:
        return c.problems
    flip_bits(archive, damage(*blobs[DAMAGED_ENTRY]))

    rc, out, err = fx.run(cwd, "--kvarc", "test", "a.kvarc")
    if repaired_bits is None:
        c.equal("test status", rc, 1)
        c.equal("test output", out, "")
        c.true("test names the entry", f"kvarc: {DAMAGED_ENTRY}: damaged beyond repair\n" in err, err)
    else:
        c.equal("test status", rc, 0)
        c.equal("test output", out, "test OK: a.kvarc\n")
        c.true("test reports the repair",
               f"kvarc: {DAMAGED_ENTRY}: repaired {repaired_bits} bit errors\n" in err, err)

    rc, out, err = fx.run(cwd, "--kvarc", "extract", "a.kvarc", "dest")
    want = dict(fx.tree_files)
    if repaired_bits is None:
        c.equal("extract status", rc, 1)
        c.true("extract names the entry", f"kvarc: {DAMAGED_ENTRY}: damaged beyond repair\n" in err,
               err)
        # The other entries come out; the damaged one is not left under its own name.
        del want[DAMAGED_ENTRY]
    else:
        c.equal("extract status", rc, 0)
    compare_trees(c, os.path.join(cwd, "dest"), want, fx.tree_dirs, *fx.modes_and_times())
    return c.problems


def end_record_at(archive):
    """Where the end record starts: before the recovery record (its trailer, the last 64 bytes,
    begins with KVRR and holds the end record's end at byte 8) when the archive has one."""
    with open(archive, "rb") as f:
        data = f.read()
    if len(data) >= 64 and data[-64:-60] == b"KVRR":
        return int.from_bytes(data[-56:-48], "little") - ENTRY_HEADER
    return len(data) - ENTRY_HEADER


def end_record_damaged(fx, name):
    """A flipped bit in the end record's path length: to byteowl's ratio reader the end record
    is then an entry header whose path is cut off; kvarc rebuilds it from the recovery record,
    so nothing is lost."""
    c = Checks()
    cwd = fx.case_dir(name)
    archive = os.path.join(cwd, "a.kvarc")
    c.command("create", fx.run(cwd, "--kvarc", "create", "top", "a.kvarc", "6", "4"))
    if not os.path.exists(archive):
        return c.problems
    end = end_record_at(archive)
    flip_bits(archive, [(end, 0)])
    rc, out, err = fx.run(cwd, "--kvarc", "ratio", "a.kvarc")
    # What follows the bent record is the recovery record, which the ratio reader takes for
    # more entries: it may fail or not, but never loses what it read before.
    c.true("ratio still lists what it read", DAMAGED_ENTRY in out, out)
    note = "kvarc: a.kvarc: rebuilt 1 damaged block of 4096 bytes from the recovery record\n"
    c.command("test", fx.run(cwd, "--kvarc", "test", "a.kvarc"), stdout="test OK: a.kvarc\n",
              stderr=note)
    c.command("extract", fx.run(cwd, "--kvarc", "extract", "a.kvarc", "dest"),
              stdout="extracted a.kvarc -> dest\n", stderr=note)
    compare_trees(c, os.path.join(cwd, "dest"), fx.tree_files, fx.tree_dirs, *fx.modes_and_times())
    return c.problems


def to_kvarc(fx, name, source, make, whole_tree):
    c = Checks()
    cwd = fx.case_dir(name)
    make(cwd, os.path.join(cwd, source))
    c.command("convert", fx.run(cwd, "--kvarc", "convert", source, "out.kvarc"),
              stdout=f"converted {source} -> out.kvarc\n", stderr="")
    c.command("extract", fx.run(cwd, "--kvarc", "extract", "out.kvarc", "dest"),
              stdout="extracted out.kvarc -> dest\n")
    # The unpacked tree is archived under the output's name.
    want = ({"out/" + p: v for p, v in fx.tree_files.items()} if whole_tree
            else {"out/notes.txt": fx.tree_files["top/notes.txt"]})
    got, _ = read_tree(os.path.join(cwd, "dest"))
    c.equal("files converted", sorted(got), sorted(want))
    for path in sorted(set(got) & set(want)):
        c.true(path + " content", got[path][0] == want[path][0])
    return c.problems


def from_kvarc(fx, name, output, unpack, whole_tree, modes):
    c = Checks()
    cwd = fx.case_dir(name)
    src = "top" if whole_tree else "top/notes.txt"
    c.command("create", fx.run(cwd, "--kvarc", "create", src, "a.kvarc"))
    c.command("convert", fx.run(cwd, "--kvarc", "convert", "a.kvarc", output),
              stdout=f"converted a.kvarc -> {output}\n", stderr="")
    dest = os.path.join(cwd, "unpacked")
    os.makedirs(dest)
    if os.path.exists(os.path.join(cwd, output)):
        unpack(os.path.join(cwd, output), dest)
    files, dirs = fx.subtree(src)
    compare_trees(c, dest, files, dirs if whole_tree else set(), modes and not fx.wine, False)
    return c.problems


def guarded(fn, *args):
    """A case's problems, with an exception in the case as one of them."""
    try:
        return fn(*args)
    except Exception as e:  # a crash in one case must not hide the others' results
        return [f"{type(e).__name__}: {e}"]


def all_cases(wine):
    cases = [("round trip: " + n, round_trip, (a, s)) for n, a, s in ROUND_TRIPS]
    cases += [("damage: " + n, damaged, (e, d, r)) for n, e, d, r in DAMAGE]
    cases.append(("damage: a flipped bit in the end record costs nothing", end_record_damaged, ()))
    # byteowl.exe can start the Unix tools under Wine, but Wine hands it no process handle to
    # wait on or read a status from: run_argv fails at once while tar is still running. So the
    # conversions run on the native build only.
    if not wine:
        cases += [("convert: " + n, to_kvarc, rest) for n, *rest in TO_KVARC]
        cases += [("convert: " + n, from_kvarc, rest) for n, *rest in FROM_KVARC]
    return cases


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("byteowl")
    parser.add_argument("kvarc")
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("-k", dest="filter", default="")
    opts = parser.parse_args()
    root = tempfile.mkdtemp(prefix="byteowl-trees-")
    try:
        run = Runner(os.path.abspath(opts.byteowl), os.path.abspath(opts.kvarc), opts.wine, root)
        fx = Fixture(run, root, opts.wine)
        cases = [c for c in all_cases(opts.wine) if opts.filter in c[0]]
        passed = failed = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
            futures = [(name, pool.submit(guarded, fn, fx, name, *args)) for name, fn, args in cases]
            for name, future in futures:
                problems = future.result()
                if problems:
                    failed += 1
                    print(f"FAIL {name}")
                    for p in problems:
                        print("  " + p.replace("\n", "\n  "))
                else:
                    passed += 1
        print(f"{passed} passed, {failed} failed")
        return 0 if failed == 0 and passed > 0 else 1
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
