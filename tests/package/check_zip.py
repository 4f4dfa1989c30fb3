#!/usr/bin/env python3
"""Builds the Windows zip from this build tree and checks it as a user would get it: one
folder with both programs, a README and licence texts with Windows line endings, and the
programs run under Wine from the zip unpacked into a temporary folder.

usage: check_zip.py BUILD_DIR SOURCE_DIR VERSION
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hardening  # noqa: E402
import unpacked  # noqa: E402

# Each text in the zip and what it must say.
TEXTS = [
    ("README.txt", ["Double-click byteowl.exe", "byteowl FILE", "console window",
                    "--kvarc create", "--target zip"]),
    ("LICENSE.txt", ["MIT License", "Copyright (c) 2026 the byteowl developers"]),
    ("LICENSE-lzlib.txt", ["Lzlib", "Antonio Diaz Diaz", "Redistributions in binary form"]),
    ("LICENSE-mingw-w64.txt", ["mingw-w64-libraries/winpthreads", "Permission is hereby granted"]),
]
PROGRAMS = ["byteowl.exe", "kvarc.exe"]
# Resource types each program carries: the icon Explorer shows (ICON and GROUP_ICON), the
# version information of its Properties (VERSION), and the manifest (MANIFEST).
RESOURCE_TYPES = {3: "ICON", 14: "GROUP_ICON", 16: "VERSION", 24: "MANIFEST"}


def check_texts(failures, zip_path, folder):
    with zipfile.ZipFile(zip_path) as archive:
        names = set(archive.namelist())
        expected = {f"{folder}/{name}" for name in PROGRAMS + [t for t, _ in TEXTS]}
        failures.check(names == expected, f"zip members: want {sorted(expected)}, got {sorted(names)}")
        for name, phrases in TEXTS:
            member = f"{folder}/{name}"
            if member not in names:
                continue
            data = archive.read(member)
            bare_lf = data.replace(b"\r\n", b"").count(b"\n")
            failures.check(data.endswith(b"\r\n") and bare_lf == 0,
                           f"{name}: {bare_lf} lines end without CR, or the last line is open")
            text = data.decode("utf-8")
            missing = [p for p in phrases if p not in text]
            failures.check(not missing, f"{name} does not say {missing}")


def check_manifest(failures, zip_path, folder, source):
    """byteowl.exe keeps its manifest through the strip: without it Windows runs the program in
    the system's code page, and file names outside ASCII no longer open (Wine, which takes the
    code page from the Unix locale, would not show that)."""
    with open(os.path.join(source, "app/byteowl.manifest"), "rb") as f:
        manifest = f.read()
    with zipfile.ZipFile(zip_path) as archive:
        program = archive.read(f"{folder}/byteowl.exe")
    failures.check(manifest in program, "byteowl.exe in the zip lost its manifest")


def resource_types(program):
    """The type IDs at the top level of the program's resource directory."""
    dump = subprocess.run([hardening.MINGW_OBJDUMP, "-p", program], stdout=subprocess.PIPE,
                          text=True, check=True).stdout
    table = dump[dump.find("The .rsrc Resource Directory section"):]
    return {int(m, 16) for m in re.findall(r"^[0-9a-f]+   Entry: ID: 0x([0-9a-f]+)", table, re.M)}


def version_strings(program):
    """The version resource's strings, which windres writes in UTF-16 at even offsets."""
    with open(program, "rb") as f:
        text = f.read().decode("utf-16-le", errors="replace")
    pairs = re.findall(r"(\w+)\x00+([^\x00\ufffd]+)\x00", text)
    return {k: v for k, v in pairs if k in ("FileDescription", "FileVersion", "OriginalFilename",
                                            "ProductName", "ProductVersion")}


def check_programs(failures, folder, version):
    """The programs as the zip gives them: hardened, with an icon and version information."""
    for name in PROGRAMS:
        program = os.path.join(folder, name)
        problems = hardening.windows_problems(program, symbols=False)
        failures.check(not problems, f"{name} is not hardened: {problems}")
        missing = [RESOURCE_TYPES[t] for t in RESOURCE_TYPES if t not in resource_types(program)]
        failures.check(not missing, f"{name} lacks the resources {missing}")
        strings = version_strings(program)
        want = {"FileVersion": version, "ProductVersion": version, "OriginalFilename": name,
                "ProductName": name[:-4]}
        wrong = {k: strings.get(k) for k, v in want.items() if strings.get(k) != v}
        failures.check(not wrong and strings.get("FileDescription"),
                       f"{name}: version strings {strings}, wrong {wrong}")


def main():
    build, source = (os.path.abspath(p) for p in sys.argv[1:3])
    version = sys.argv[3]
    failures = unpacked.Failures()
    folder = f"byteowl-{version}-windows-x86_64"
    zip_path = os.path.join(build, folder + ".zip")
    if os.path.exists(zip_path):
        os.remove(zip_path)
    built = subprocess.run(["cmake", "--build", build, "--target", "zip"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if not failures.check(built.returncode == 0, f"--target zip failed: {built.stdout[-1500:]}"):
        return failures.finish("Windows zip")
    if not failures.check(os.path.exists(zip_path), f"--target zip wrote no {zip_path}"):
        return failures.finish("Windows zip")

    check_texts(failures, zip_path, folder)
    check_manifest(failures, zip_path, folder, source)
    root = tempfile.mkdtemp(prefix="byteowl-zip-")
    try:
        subprocess.run(["unzip", "-q", zip_path, "-d", root], check=True)
        check_programs(failures, os.path.join(root, folder), version)
        program = os.path.join(root, folder, "byteowl.exe")
        sample = os.path.join(source, "examples/sample.bin")
        unpacked.check_console(failures, program, os.path.join(build, "byteowl.exe"), sample,
                               version, wine=True)
        unpacked.check_kvarc(failures, program, version, wine=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return failures.finish("Windows zip")


if __name__ == "__main__":
    sys.exit(main())
