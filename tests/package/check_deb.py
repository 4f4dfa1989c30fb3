#!/usr/bin/env python3
"""Builds the Debian packages from debian/ as Debian does (dpkg-buildpackage -us -uc -b), twice,
in two copies of the source tree at different paths with the same SOURCE_DATE_EPOCH, and checks
them as a user and a Debian maintainer would get them: the two builds byte for byte, lintian
--pedantic on the .changes, each package's control fields, files and texts, the hardening of the
programs, the desktop entry, the man pages, and the programs run from the packages unpacked
with dpkg-deb into a temporary root.

usage: check_deb.py BUILD_DIR SOURCE_DIR VERSION
"""
import concurrent.futures
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hardening  # noqa: E402
import unpacked  # noqa: E402

# Per package: the fields apt acts on and the files it must hold. Dependencies on run-time
# libraries come from the programs themselves (X11 for the window, lzlib for kvarc).
PACKAGES = {
    "byteowl": {
        "depends": ["libx11-6", "libstdc++6", "libc6"],
        "recommends": ["kvarc", "zip", "unzip"],
        "files": [
            "./usr/bin/byteowl",
            "./usr/share/man/man1/byteowl.1.gz",
            "./usr/share/bash-completion/completions/byteowl",
            "./usr/share/applications/byteowl.desktop",
            "./usr/share/icons/hicolor/48x48/apps/byteowl.png",
            "./usr/share/doc/byteowl/README.md.gz",
            "./usr/share/doc/byteowl/copyright",
            "./usr/share/doc/byteowl/changelog.gz",
        ],
    },
    "kvarc": {
        "depends": ["liblz1", "libstdc++6", "libc6"],
        "recommends": [],
        "files": [
            "./usr/bin/kvarc",
            "./usr/share/man/man1/kvarc.1.gz",
            "./usr/share/bash-completion/completions/kvarc",
            "./usr/share/doc/kvarc/kvarc-format.md.gz",
            "./usr/share/doc/kvarc/kvarc-parity.md.gz",
            "./usr/share/doc/kvarc/copyright",
            "./usr/share/doc/kvarc/changelog.gz",
        ],
    },
}
DEBUG_PACKAGES = ["byteowl-dbgsym", "kvarc-dbgsym"]

# Installed files that are the source's files unchanged (once gunzipped).
SAME_AS_SOURCE = [
    ("usr/share/doc/byteowl/README.md.gz", "docs/README.md"),
    ("usr/share/doc/kvarc/kvarc-format.md.gz", "docs/kvarc-format.md"),
    ("usr/share/doc/kvarc/kvarc-parity.md.gz", "docs/kvarc-parity.md"),
    ("usr/share/bash-completion/completions/byteowl", "scripts/byteowl.bash-completion"),
    ("usr/share/bash-completion/completions/kvarc", "scripts/kvarc.bash-completion"),
    ("usr/share/applications/byteowl.desktop", "desktop/byteowl.desktop"),
]

# The copyright file in Debian's machine-readable format: byteowl's licence, what each package
# holds, and where the terms of lzlib, which kvarc links and neither package holds, are found.
COPYRIGHT = ["Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
             "Files: *", "Copyright: 2026 the byteowl developers", "License: Expat",
             " Permission is hereby granted", "The byteowl package contains",
             "kvarc package contains", "lzlib", "/usr/share/doc/liblz1/copyright"]
LZLIB_COPYRIGHT = "/usr/share/doc/liblz1/copyright"

# Section headings of man-pages(7), in the order it gives them.
MAN_ORDER = ["NAME", "SYNOPSIS", "CONFIGURATION", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
             "RETURN VALUE", "ERRORS", "ENVIRONMENT", "FILES", "ATTRIBUTES", "VERSIONS",
             "STANDARDS", "HISTORY", "NOTES", "CAVEATS", "BUGS", "EXAMPLES", "AUTHORS",
             "REPORTING BUGS", "COPYRIGHT", "SEE ALSO"]
MAN_REQUIRED = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT",
                "EXAMPLES", "SEE ALSO"]
KVARC_COMMANDS = ["create", "list", "extract", "test", "ratio", "convert"]
# Per man page: what its sections must say once rendered.
MAN_PAGES = {
    "usr/share/man/man1/byteowl.1.gz": {
        "SEE ALSO": ["kvarc(1)", "xxd(1)", "hexdump(1)"],
        "ENVIRONMENT": ["KVARC_BIN", "DISPLAY"],
        "OPTIONS": [f"--kvarc {c} " for c in KVARC_COMMANDS]
                   + ["Like tar -x, --kvarc extract overwrites files"],
        "EXAMPLES": ["byteowl -n 16", "byteowl --kvarc extract"],
    },
    "usr/share/man/man1/kvarc.1.gz": {
        "SEE ALSO": ["byteowl(1)", "lzip(1)"],
        "ENVIRONMENT": ["environment variable"],
        "FILES": ["/usr/share/doc/kvarc/kvarc-format.md.gz",
                  "/usr/share/doc/kvarc/kvarc-parity.md.gz"],
        "EXAMPLES": ["kvarc -c", "kvarc -d -y"],
    },
}

# Left out of the copies of the tree: what builds and version control leave in it.
NOT_COPIED = shutil.ignore_patterns(".git", "build", "obj-*", "__pycache__")


def output(*command):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True).stdout


def package_build(source, parent, epoch, jobs):
    """dpkg-buildpackage in a copy of the tree under `parent`: (status, log, seconds)."""
    tree = os.path.join(parent, "byteowl-src")
    shutil.copytree(source, tree, ignore=NOT_COPIED, symlinks=True)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("DEB_", "DH_")) and k not in ("CFLAGS", "CXXFLAGS", "LDFLAGS",
                                                                "CPPFLAGS", "MAKEFLAGS")}
    env.update(SOURCE_DATE_EPOCH=epoch, DEB_BUILD_OPTIONS=f"parallel={jobs}", LC_ALL="C.UTF-8")
    start = time.monotonic()
    proc = subprocess.run(["dpkg-buildpackage", "-us", "-uc", "-b"], cwd=tree, env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    return proc.returncode, proc.stdout, time.monotonic() - start


def deb_name(package, version, arch):
    return f"{package}_{version}_{arch}.deb"


def check_identical(failures, first, second, version, arch):
    for package in list(PACKAGES) + DEBUG_PACKAGES:
        name = deb_name(package, version, arch)
        a, b = os.path.join(first, name), os.path.join(second, name)
        if not failures.check(os.path.exists(a) and os.path.exists(b), f"no {name} built"):
            continue
        with open(a, "rb") as fa, open(b, "rb") as fb:
            failures.check(fa.read() == fb.read(),
                           f"{name} differs between two builds of the same tree")


def check_lintian(failures, changes):
    proc = subprocess.run(["lintian", "--pedantic", changes], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True)
    print("lintian --pedantic:\n" + (proc.stdout or "(nothing)\n"))
    tags = [l for l in proc.stdout.splitlines() if re.match(r"[EW]: ", l)]
    failures.check(not tags, f"lintian errors and warnings: {tags}")
    failures.check(proc.returncode == 0 or tags,
                   f"lintian failed to run: status {proc.returncode}, {proc.stderr[-400:]}")


def check_control(failures, deb, package, version, arch):
    def field(name):
        return output("dpkg-deb", "-f", deb, name).strip()

    def names(text):
        return {re.split(r"[\s(]", d.strip())[0] for d in text.split(",") if d.strip()}
    for name, want in [("Package", package), ("Version", version), ("Architecture", arch),
                       ("Multi-Arch", "foreign"), ("Section", "utils")]:
        failures.check(field(name) == want,
                       f"{package}: control field {name}: want {want!r}, got {field(name)!r}")
    depends, recommends = names(field("Depends")), names(field("Recommends"))
    missing = [p for p in PACKAGES[package]["depends"] if p not in depends]
    failures.check(not missing, f"{package}: Depends lacks {missing}: {sorted(depends)}")
    failures.check(recommends == set(PACKAGES[package]["recommends"]),
                   f"{package}: Recommends {sorted(recommends)}")


def check_contents(failures, deb, package):
    listing = output("dpkg-deb", "-c", deb)
    paths = [line.split()[-1] for line in listing.splitlines()]
    for path in PACKAGES[package]["files"]:
        failures.check(path in paths, f"{package} lacks {path}")
    outside = [p for p in paths if not p.startswith("./usr/") and p != "./"]
    failures.check(not outside, f"{package}: files outside /usr: {outside}")
    plain_pages = [p for p in paths if re.search(r"/man/man\d/[^/]+\.\d$", p)]
    failures.check(not plain_pages, f"{package}: man pages not gzipped: {plain_pages}")
    wrong_owner = [l for l in listing.splitlines() if " root/root " not in l]
    failures.check(not wrong_owner, f"{package}: files not owned by root: {wrong_owner}")
    # The developers' README, with its build commands and benchmarks, stays in the source.
    plain_readme = [p for p in paths if re.search(r"/README[^/]*\.md$", p)]
    failures.check(not plain_readme, f"{package}: an uncompressed README: {plain_readme}")


def check_apt(failures, debs):
    """apt would install the packages here: every dependency names a package it can resolve."""
    proc = subprocess.run(["apt-get", "--simulate", "install", *debs], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    installed = all(f"Inst {p} " in proc.stdout for p in PACKAGES)
    failures.check(proc.returncode == 0 and installed,
                   f"apt-get --simulate install: status {proc.returncode}, {proc.stdout[-600:]}")


def read_installed(path):
    with open(path, "rb") as f:
        data = f.read()
    return gzip.decompress(data) if path.endswith(".gz") else data


def check_texts(failures, root, source):
    for installed, original in SAME_AS_SOURCE:
        path = os.path.join(root, installed)
        if not os.path.exists(path):
            continue  # already reported by the file list
        with open(os.path.join(source, original), "rb") as f:
            failures.check(read_installed(path) == f.read(), f"{installed} is not {original}")
    for package in PACKAGES:
        path = os.path.join(root, f"usr/share/doc/{package}/copyright")
        if not os.path.exists(path):
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        missing = [p for p in COPYRIGHT if p not in text]
        failures.check(not missing, f"{package}'s copyright does not say {missing}")
        # The licence named for lzlib is the one the system's liblz1 states.
        if os.path.exists(LZLIB_COPYRIGHT):
            with open(LZLIB_COPYRIGHT, encoding="utf-8") as f:
                lzlib = re.search(r"^Files: \*\n(?:.+\n)*?License: (\S+)", f.read(), re.M)
            failures.check(lzlib is not None and f"({lzlib.group(1)})" in text,
                           f"{package}'s copyright does not give lzlib's licence "
                           f"{lzlib.group(1) if lzlib else '?'}")


def check_desktop(failures, root):
    entry = os.path.join(root, "usr/share/applications/byteowl.desktop")
    if not os.path.exists(entry):
        return
    proc = subprocess.run(["desktop-file-validate", entry], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    failures.check(proc.returncode == 0 and proc.stdout == "",
                   f"desktop-file-validate: status {proc.returncode}, {proc.stdout[:400]!r}")
    with open(entry, encoding="utf-8") as f:
        fields = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
    failures.check(fields.get("Exec") == "byteowl" and fields.get("Icon") == "byteowl",
                   f"the desktop entry runs {fields.get('Exec')!r} with icon {fields.get('Icon')!r}")


def check_hardening(failures, root):
    for package in PACKAGES:
        problems = hardening.linux_problems(os.path.join(root, "usr/bin", package))
        failures.check(not problems, f"/usr/bin/{package} is not hardened: {problems}")


def man_sections(rendered):
    """The rendered page's sections: {heading: text}, and the headings in page order."""
    sections, order, current = {}, [], None
    for line in rendered.splitlines():
        if re.fullmatch(r"[A-Z][A-Z ]*[A-Z]", line):
            current = line
            order.append(line)
            sections[current] = ""
        elif current is not None:
            sections[current] += " ".join(line.split()) + "\n"
    return sections, order


def check_man(failures, root):
    env = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat", LC_ALL="C.UTF-8")
    for page, wanted in MAN_PAGES.items():
        path = os.path.join(root, page)
        if not os.path.exists(path):
            continue  # already reported by the file list
        proc = subprocess.run(["man", "--warnings", "-l", path], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
        failures.check(proc.returncode == 0 and proc.stderr == "",
                       f"man -l {page}: status {proc.returncode}, {proc.stderr[:400]!r}")
        # Hyphens and minus signs as typed, and words that the line breaks hyphenated whole.
        rendered = proc.stdout.replace("\u2010", "-").replace("\u2212", "-")
        rendered = re.sub(r"(\w)-\n\s*(\w)", r"\1\2", rendered)
        sections, order = man_sections(rendered)
        standard = [h for h in order if h in MAN_ORDER]
        failures.check(standard == sorted(standard, key=MAN_ORDER.index),
                       f"{page}: sections out of man-pages(7) order: {order}")
        missing = [h for h in MAN_REQUIRED if h not in sections]
        failures.check(not missing, f"{page} has no {missing}")
        for heading, phrases in wanted.items():
            text = sections.get(heading, "")
            absent = [p for p in phrases if p not in text]
            failures.check(not absent, f"{page}: {heading} does not say {absent}")


def main():
    build, source = (os.path.abspath(p) for p in sys.argv[1:3])
    version = sys.argv[3]
    arch = output("dpkg", "--print-architecture").strip()
    failures = unpacked.Failures()
    epoch = output("dpkg-parsechangelog", "-l", os.path.join(source, "debian/changelog"),
                   "-STimestamp").strip()
    jobs = max(1, min(4, (os.cpu_count() or 2) // 2))
    work = tempfile.mkdtemp(prefix="byteowl-deb-")
    try:
        first = os.path.join(work, "one")
        second = os.path.join(work, "two", "elsewhere")
        os.makedirs(first)
        os.makedirs(second)
        start = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            builds = list(pool.map(lambda parent: package_build(source, parent, epoch, jobs),
                                   [first, second]))
        print(f"two package builds: {time.monotonic() - start:.1f} s "
              f"({builds[0][2]:.1f} s and {builds[1][2]:.1f} s, {jobs} jobs each)")
        for status, log, _ in builds:
            if not failures.check(status == 0, f"dpkg-buildpackage failed: {log[-2500:]}"):
                return failures.finish("Debian packages")

        check_identical(failures, first, second, version, arch)
        check_lintian(failures, os.path.join(first, f"byteowl_{version}_{arch}.changes"))
        debs = [os.path.join(first, deb_name(p, version, arch)) for p in PACKAGES]
        for package, deb in zip(PACKAGES, debs):
            if failures.check(os.path.exists(deb), f"no {deb}"):
                check_control(failures, deb, package, version, arch)
                check_contents(failures, deb, package)
        check_apt(failures, debs)

        root = os.path.join(work, "root")
        for deb in debs:
            subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        check_texts(failures, root, source)
        check_desktop(failures, root)
        check_hardening(failures, root)
        check_man(failures, root)
        program = os.path.join(root, "usr/bin/byteowl")
        sample = os.path.join(source, "examples/sample.bin")
        unpacked.check_console(failures, program, os.path.join(build, "byteowl"), sample, version,
                               wine=False)
        unpacked.check_kvarc(failures, program, version, wine=False)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return failures.finish("Debian packages")


if __name__ == "__main__":
    sys.exit(main())
