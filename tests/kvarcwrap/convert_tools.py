#!/usr/bin/env python3
"""Conversions through the real tar, gzip, zip and unzip, with the fake archiver.

usage: convert_tools.py BYTEOWL FAKE_KVARC

Every case runs `BYTEOWL --kvarc convert IN OUT` in a fresh directory and checks the status,
the messages, what reached the archiver, what came out, and that no /tmp/kvarc-convert-*
directory stays behind.
"""
import glob
import gzip
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

BYTEOWL, FAKE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
TREE = {"pkg/a.txt": b"alpha\n", "pkg/sub/b.bin": bytes(range(256)) * 3}
HOSTILE = ["a b", "q\"u'ote", "$(touch PWNED)", "`touch PWNED`", "x;touch PWNED;", "-lead",
           "host:path", "st*r?[ab]"]
results = []


def check(name, condition, detail=""):
    results.append((name, condition, detail))
    if not condition:
        print(f"FAIL {name}: {detail}")


def conversion_dirs():
    return set(glob.glob("/tmp/kvarc-convert-*"))


def left_behind(before):
    """Conversion directories that appeared and stay; other test programs' ones go away."""
    added = conversion_dirs() - before
    if added:
        time.sleep(2)
        added &= conversion_dirs()
    return added


def pwned(root):
    """Whether a hostile name got a shell to run its `touch PWNED`."""
    return any("PWNED" in files for _, _, files in os.walk(root)) or os.path.exists("/tmp/PWNED")


def write_tree(root, tree=TREE):
    for rel, data in tree.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def read_tree(root):
    found = {}
    for dirpath, _, files in os.walk(root):
        for name in files:
            path = os.path.join(dirpath, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = f.read()
    return found


def archiver_runs(log):
    if not os.path.exists(log):
        return []
    with open(log, "rb") as f:
        return [line.decode().split("\x1f") for line in f.read().split(b"\n") if line]


class Workdir:
    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="kvarcwrap-tools-")
        self.log = os.path.join(self.path, "archiver.log")
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.path, name)

    def run(self, *args, rc_env=None):
        env = dict(os.environ, KVARC_BIN=FAKE, FAKE_KVARC_LOG=self.log, LC_ALL="C")
        env.pop("FAKE_KVARC_RC", None)
        if rc_env:
            env.update(rc_env)
        before = conversion_dirs()
        proc = subprocess.run([BYTEOWL, "--kvarc", *args], cwd=self.path, env=env,
                              capture_output=True, timeout=120)
        self.leftover = left_behind(before)
        return proc

    def unpack_kvarc(self, name):
        """The tree inside a container, through the fake archiver's own extraction."""
        dest = tempfile.mkdtemp(prefix="kvarcwrap-check-")
        try:
            subprocess.run([FAKE, "-d", "-y", self.file(name), dest], check=True)
            return read_tree(dest)
        finally:
            shutil.rmtree(dest)


def make_input(w, name, kind):
    """Writes TREE (or a single file for gz) as `name` in the format `kind`."""
    src = w.file("src-" + kind)
    write_tree(src)
    target = w.file(name)
    if kind == "tar":
        subprocess.run(["tar", "-cf", target, "-C", src, "pkg"], check=True)
    elif kind == "tgz":
        subprocess.run(["tar", "-czf", target, "-C", src, "pkg"], check=True)
    elif kind == "zip":
        subprocess.run(["zip", "-qr", target, "pkg"], cwd=src, check=True)
    elif kind == "gz":
        with open(target, "wb") as f:
            f.write(gzip.compress(TREE["pkg/a.txt"]))
    shutil.rmtree(src)


def expected_tree(stem, kind, in_name):
    if kind == "gz":
        return {os.path.join(stem, os.path.basename(in_name)[:-3]): TREE["pkg/a.txt"]}
    return {os.path.join(stem, rel): data for rel, data in TREE.items()}


def to_kvarc_case(label, in_name, kind, out_name):
    with Workdir() as w:
        make_input(w, in_name, kind)
        proc = w.run("convert", in_name, out_name)
        stem = os.path.basename(out_name)[:-6]
        ok = proc.returncode == 0 and proc.stdout == f"converted {in_name} -> {out_name}\n".encode()
        check(label + ": status and message", ok, f"{proc.returncode} {proc.stdout!r} {proc.stderr!r}")
        runs = archiver_runs(w.log)
        pattern = re.compile(r"/tmp/kvarc-convert-[0-9A-Za-z]{6}/" + re.escape(stem))
        check(label + ": archiver vector",
              len(runs) == 1 and runs[0][:5] == ["-c", "-6", "-e", "4", "-y"]
              and pattern.fullmatch(runs[0][5]) is not None and runs[0][6] == out_name, repr(runs))
        if ok:
            got = w.unpack_kvarc(out_name)
            check(label + ": tree named after the output", got == expected_tree(stem, kind, in_name),
                  repr(sorted(got)))
        check(label + ": nothing ran", not pwned(w.path))
        check(label + ": no conversion directory left", not w.leftover, repr(w.leftover))


def from_kvarc_case(label, out_name, single=False):
    with Workdir() as w:
        src = w.file("tree")
        write_tree(src, {"pkg/a.txt": TREE["pkg/a.txt"]} if single else TREE)
        subprocess.run([FAKE, "-c", "-6", "-e", "4", "-y", os.path.join(src, "pkg"), w.file("in.kvarc")],
                       check=True)
        proc = w.run("convert", "in.kvarc", out_name)
        check(label + ": status and message",
              proc.returncode == 0 and proc.stdout == f"converted in.kvarc -> {out_name}\n".encode(),
              f"{proc.returncode} {proc.stdout!r} {proc.stderr!r}")
        runs = archiver_runs(w.log)
        check(label + ": archiver vector",
              len(runs) == 1 and runs[0][:3] == ["-d", "-y", "in.kvarc"]
              and re.fullmatch(r"/tmp/kvarc-convert-[0-9A-Za-z]{6}/stage", runs[0][3]), repr(runs))
        out = w.file(out_name)
        got = {}
        lower = out_name.lower()
        try:
            if lower.endswith(".zip"):
                with zipfile.ZipFile(out) as z:
                    got = {n: z.read(n) for n in z.namelist() if not n.endswith("/")}
            elif lower.endswith((".tar", ".tar.gz", ".tgz")):
                listing = subprocess.run(["tar", "--force-local", "-tf", out], capture_output=True, check=True)
                with tarfile.open(out) as t:
                    got = {os.path.normpath(m.name): t.extractfile(m).read() for m in t if m.isfile()}
                check(label + ": tar lists the members", b"pkg/a.txt" in listing.stdout, listing.stdout)
            elif lower.endswith(".gz"):
                unpacked = subprocess.run(["gzip", "-dc", "--", out], capture_output=True, check=True)
                got = {"pkg/a.txt": unpacked.stdout}
        except (OSError, subprocess.CalledProcessError, tarfile.TarError, zipfile.BadZipFile) as e:
            got = {"error": str(e).encode()}
        want = {"pkg/a.txt": TREE["pkg/a.txt"]} if single else TREE
        check(label + ": read back with the real tools", got == want, repr(sorted(got)))
        check(label + ": nothing ran", not pwned(w.path))
        check(label + ": no conversion directory left", not w.leftover, repr(w.leftover))


def links_case(label, kind):
    """A tar or zip input with links (and, in a tar, a FIFO) besides TREE: the rest is converted,
    each left-out entry named by its place in the input, and the status is 1."""
    with Workdir() as w:
        name = "in." + kind
        links = {"pkg/link": "a.txt", "pkg/sub/outside": "/etc"}
        if kind == "tar":  # unzip drops control characters from names itself
            links["pkg/l\x1bnk"] = "a.txt"
        if kind == "tar":
            with tarfile.open(w.file(name), "w") as t:
                for rel, data in TREE.items():
                    info = tarfile.TarInfo(rel)
                    info.size = len(data)
                    t.addfile(info, io.BytesIO(data))
                for rel, target in links.items():
                    info = tarfile.TarInfo(rel)
                    info.type, info.linkname = tarfile.SYMTYPE, target
                    t.addfile(info)
                info = tarfile.TarInfo("pkg/fifo")
                info.type = tarfile.FIFOTYPE
                t.addfile(info)
        else:
            with zipfile.ZipFile(w.file(name), "w") as z:
                for rel, data in TREE.items():
                    z.writestr(rel, data)
                for rel, target in links.items():
                    info = zipfile.ZipInfo(rel)
                    info.create_system = 3
                    info.external_attr = 0o120777 << 16
                    z.writestr(info, target)
        proc = w.run("convert", name, "out.kvarc")
        want = [f"kvarc-wrap: {name}: symbolic link pkg/link not converted",
                f"kvarc-wrap: {name}: symbolic link pkg/sub/outside not converted"]
        if kind == "tar":
            want = [f"kvarc-wrap: {name}: special file pkg/fifo not converted",
                    f"kvarc-wrap: {name}: symbolic link pkg/l\\x1bnk not converted"] + want
        check(label + ": status 1, no success line", proc.returncode == 1 and proc.stdout == b"",
              f"{proc.returncode} {proc.stdout!r}")
        check(label + ": each left-out entry named", proc.stderr.decode().splitlines() == want,
              repr(proc.stderr))
        got = w.unpack_kvarc("out.kvarc") if os.path.exists(w.file("out.kvarc")) else {}
        check(label + ": the rest converted", got == expected_tree("out", kind, name), repr(sorted(got)))
        check(label + ": no conversion directory left", not w.leftover, repr(w.leftover))


def other_file_system_case():
    """The output on another file system than /tmp: the copy takes the output's name only when
    complete, and leaves no temporary file beside it."""
    if os.stat("/dev/shm").st_dev == os.stat("/tmp").st_dev:
        check("output on another file system: /dev/shm and /tmp differ", False, "same device")
        return
    with Workdir() as w:
        src = w.file("tree")
        write_tree(src)
        subprocess.run([FAKE, "-c", "-6", "-e", "4", "-y", os.path.join(src, "pkg"), w.file("in.kvarc")],
                       check=True)
        out_dir = tempfile.mkdtemp(prefix="kvarcwrap-shm-", dir="/dev/shm")
        try:
            out = os.path.join(out_dir, "out.tar")
            with open(out, "wb") as f:
                f.write(b"old output")
            proc = w.run("convert", "in.kvarc", out)
            check("output on another file system: converted", proc.returncode == 0, repr(proc.stderr))
            with tarfile.open(out) as t:
                got = {os.path.normpath(m.name): t.extractfile(m).read() for m in t if m.isfile()}
            check("output on another file system: the new tar", got == TREE, repr(sorted(got)))
            check("output on another file system: nothing beside it", os.listdir(out_dir) == ["out.tar"],
                  repr(os.listdir(out_dir)))
            check("output on another file system: no conversion directory left", not w.leftover)
        finally:
            shutil.rmtree(out_dir)


def failure_case(label, files, args, rc, stderr, rc_env=None, archiver_runs_expected=None):
    with Workdir() as w:
        for name, data in files.items():
            if data is None:
                os.makedirs(w.file(name))
            else:
                os.makedirs(os.path.dirname(w.file(name)), exist_ok=True)
                with open(w.file(name), "wb") as f:
                    f.write(data)
        proc = w.run("convert", *args, rc_env=rc_env)
        good = proc.returncode == rc and (stderr is None or proc.stderr == stderr.encode())
        check(label, good, f"{proc.returncode} {proc.stderr!r}")
        if archiver_runs_expected is not None:
            runs = archiver_runs(w.log)
            check(label + ": archiver runs", len(runs) == archiver_runs_expected, repr(runs))
        check(label + ": no conversion directory left", not w.leftover, repr(w.leftover))
        check(label + ": no output", not os.path.exists(w.file(args[1])) or args[1] in files)


def main():
    for name, kind in [("pkg.tar", "tar"), ("pkg.tar.gz", "tgz"), ("DATA.TGZ", "tgz"),
                       ("pkg.zip", "zip"), ("notes.txt.gz", "gz")]:
        to_kvarc_case(f"{name} -> out.kvarc", name, kind, "out.kvarc")
    for hostile in HOSTILE:
        for kind, suffix in [("tar", ".tar"), ("tgz", ".tgz"), ("zip", ".zip"), ("gz", ".txt.gz")]:
            to_kvarc_case(f"hostile input {hostile + suffix!r}", hostile + suffix, kind, "out.kvarc")
        to_kvarc_case(f"hostile output {hostile!r}", "in.tar", "tar", hostile + ".kvarc")
    for out in ["out.tar", "out.tar.gz", "OUT.TGZ", "out.zip", "-dash.zip", "c:d $(touch PWNED).tgz",
                "`touch PWNED` x.tar", "-lead.tar"]:
        from_kvarc_case(f"in.kvarc -> {out}", out)
    from_kvarc_case("in.kvarc -> notes.txt.gz", "notes.txt.gz", single=True)
    from_kvarc_case("in.kvarc -> -n;x.gz", "-n;x.gz", single=True)

    links_case("tar with links and a FIFO", "tar")
    links_case("zip with links", "zip")
    other_file_system_case()

    failure_case("unsupported input", {"a.rar": b"rar"}, ["a.rar", "out.kvarc"], 2,
                 "kvarc-wrap: unsupported convert input a.rar (.tar/.tar.gz/.tgz/.zip/.gz -> .kvarc)\n",
                 archiver_runs_expected=0)
    failure_case("both sides .kvarc", {"a.kvarc": b""}, ["a.kvarc", "b.KVARC"], 2,
                 "kvarc-wrap: convert needs exactly one .kvarc side (got a.kvarc -> b.KVARC)\n")
    failure_case("neither side .kvarc", {"a.tar": b""}, ["a.tar", "b.tar"], 2,
                 "kvarc-wrap: convert needs exactly one .kvarc side (got a.tar -> b.tar)\n")
    failure_case("directory input", {"somedir.tar": None}, ["somedir.tar", "out.kvarc"], 2,
                 "kvarc-wrap: convert input somedir.tar is not a file\n")
    for out in [".kvarc", "..kvarc", "...kvarc", "sub/.kvarc"]:
        failure_case(f"refused stem {out!r}", {"a.tar": b""}, ["a.tar", out], 2,
                     f"kvarc-wrap: convert output {out} has no usable name\n", archiver_runs_expected=0)
    failure_case("broken tar gives tar's status", {"bad.tar": b"not a tar file" * 100},
                 ["bad.tar", "out.kvarc"], 2, None, archiver_runs_expected=0)
    failure_case("broken zip gives unzip's status", {"bad.zip": b"not a zip"}, ["bad.zip", "out.kvarc"], 9,
                 None, archiver_runs_expected=0)
    with Workdir() as w:
        make_input(w, "ok.tar", "tar")
        proc = w.run("convert", "ok.tar", "out.kvarc", rc_env={"FAKE_KVARC_RC": "6"})
        check("failing archiver's status passed through", proc.returncode == 6, repr(proc.returncode))
        check("failing archiver: no conversion directory left", not w.leftover, repr(w.leftover))
    failure_case("failing extraction gives 2", {"in.kvarc": b"KVAR\x05" + bytes(13)}, ["in.kvarc", "o.tar"],
                 2, None, rc_env={"FAKE_KVARC_RC": "6"}, archiver_runs_expected=1)

    passed = sum(1 for r in results if r[1])
    failed = len(results) - passed
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
