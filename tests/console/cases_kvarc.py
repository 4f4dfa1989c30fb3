"""Console cases of the --kvarc commands: usage, argument checks, the missing archiver, the
ratio report over containers written here, and the conversion checks that need no tool."""
import os
import struct

from console_case import Case

USAGE = (
    "usage: --kvarc create <src> <archive.kvarc> [level 0-9] [ecc 0-7]\n"
    "       --kvarc list <archive.kvarc>\n"
    "       --kvarc extract <archive.kvarc> <destdir>\n"
    "       --kvarc test <archive.kvarc>\n"
    "       --kvarc ratio <archive.kvarc>\n"
    "       --kvarc convert <in> <out>   (.tar/.tar.gz/.tgz/.zip/.gz <-> .kvarc)\n"
)

NOT_FOUND = (
    "kvarc-wrap: no kvarc binary found (set KVARC_BIN, put kvarc-bin\n"
    "  beside the app, or install kvarc on PATH).\n"
    "  Source: https://github.com/byteowl/kvarc\n"
    "  Release: https://github.com/byteowl/kvarc/releases\n"
    "  Runtime needs liblz.so.1 (Debian/Ubuntu: liblz1 package).\n"
)

LEVEL_ECC = "kvarc-wrap: level must be 0-9, ecc 0-7\n"

COLUMNS = ("path" + " " * 36 + "     original         blob       stored   ratio  lvl ecc\n")


def file_header(version=5):
    return b"KVAR" + bytes([version]) + bytes(11)


def entry(path, level=6, flags=0, original=0, stored=0, blob=0, data=None):
    head = struct.pack("<HBBBBQQQ", len(path), level, 0, flags, 0, original, stored, blob) + bytes(50)
    return head + path + (bytes(stored) if data is None else data)


END = b"\0\0"

PLANTED = b"#!/bin/sh\necho planted program ran >&2\n"


def plant_programs(workdir):
    """Programs under every archiver name in the working directory, as an archive may leave them."""
    for name in ["kvarc", "kvarc-bin", "kvarc.exe", "kvarc-bin.exe"]:
        path = os.path.join(workdir, name)
        with open(path, "wb") as f:
            f.write(PLANTED)
        os.chmod(path, 0o755)

SINGLE_BCH = file_header() + entry(b"data.bin", 6, 4, 1000, 460, 400) + END
MIXED = (file_header() + entry(b"docs", 0, 2) + entry(b"docs/readme.txt", 9, 0, 300, 120, 120)
         + entry(b"docs/big.bin", 3, 4, 50, 70, 64) + END)
CONTROLS = file_header() + entry(b"\x1b[2J\x9b1m\xc2\x9b0m\x07") + END
PAST_END = file_header() + entry(b"cut.bin", 6, 0, 100, 1000, 1000, data=b"abc")

CASES = [
    Case(name="kvarc usage without a command", args=["--kvarc"], stderr=USAGE, rc=2),
    Case(name="kvarc usage for an unknown command", args=["--kvarc", "frobnicate", "x"],
         stderr=USAGE, rc=2),
    Case(name="kvarc usage for list without an archive", args=["--kvarc", "list"], stderr=USAGE, rc=2),
    Case(name="kvarc usage for ratio with two archives", args=["--kvarc", "ratio", "a", "b"],
         stderr=USAGE, rc=2),
    Case(name="kvarc usage for convert with one name", args=["--kvarc", "convert", "a.tar"],
         stderr=USAGE, rc=2),
    Case(name="kvarc usage for create with five arguments",
         args=["--kvarc", "create", "s", "a.kvarc", "1", "2", "3"], stderr=USAGE, rc=2),
    Case(name="kvarc usage for extract without a destination", args=["--kvarc", "extract", "a.kvarc"],
         stderr=USAGE, rc=2),
    Case(name="kvarc usage for a command in the wrong case", args=["--kvarc", "RATIO", "a.kvarc"],
         stderr=USAGE, rc=2),

    Case(name="kvarc create with a two-character level", args=["--kvarc", "create", "src", "out.kvarc", "10"],
         stderr=LEVEL_ECC, rc=2),
    Case(name="kvarc create with ecc 8", args=["--kvarc", "create", "src", "out.kvarc", "9", "8"],
         stderr=LEVEL_ECC, rc=2),
    Case(name="kvarc create with a letter as level", args=["--kvarc", "create", "src", "out.kvarc", "a"],
         stderr=LEVEL_ECC, rc=2),
    Case(name="kvarc create with an empty ecc", args=["--kvarc", "create", "src", "out.kvarc", "1", ""],
         stderr=LEVEL_ECC, rc=2),
    Case(name="kvarc create from a missing source", args=["--kvarc", "create", "missing", "out.kvarc"],
         stderr="kvarc-wrap: create source missing does not exist\n", rc=2),
    Case(name="kvarc create without an archiver", args=["--kvarc", "create", "src", "out.kvarc", "0", "7"],
         files={"src": b"data"}, stderr=NOT_FOUND, rc=2),
    Case(name="kvarc list without an archiver", args=["--kvarc", "list", "a.kvarc"], stderr=NOT_FOUND, rc=2),
    Case(name="kvarc test without an archiver", args=["--kvarc", "test", "a.kvarc"], stderr=NOT_FOUND, rc=2),
    Case(name="kvarc extract without an archiver", args=["--kvarc", "extract", "a.kvarc", "dest"],
         stderr=NOT_FOUND, rc=2),
    Case(name="kvarc list never runs a program in the working directory", args=["--kvarc", "list", "a.kvarc"],
         setup=plant_programs, stderr=NOT_FOUND, rc=2),
    Case(name="kvarc extract never runs a program in the working directory",
         args=["--kvarc", "extract", "a.kvarc", "."], setup=plant_programs, stderr=NOT_FOUND, rc=2),
    Case(name="kvarc convert without an archiver", args=["--kvarc", "convert", "a.tar", "a.kvarc"],
         files={"a.tar": b""}, stderr=NOT_FOUND, rc=2),

    Case(name="kvarc ratio of a container with only the file header", args=["--kvarc", "ratio", "a.kvarc"],
         files={"a.kvarc": file_header()},
         stdout=COLUMNS + "0 entries (0 files)\n"
         "total original 0, blob 0, stored 0, archive file 16 bytes\n"
         "ratio (stored/original): 0 -> 0 bytes\n"
         "ratio (archive file/original): 0 -> 16 bytes\n"),
    Case(name="kvarc ratio of a single entry with BCH parity", args=["--kvarc", "ratio", "a.kvarc"],
         files={"a.kvarc": SINGLE_BCH},
         stdout=COLUMNS
         + "data.bin" + " " * 32 + "         1000          400          460   46.0%    6 BCH\n"
         "1 entries (1 files)\n"
         f"total original 1000, blob 400, stored 460, archive file {len(SINGLE_BCH)} bytes\n"
         "ratio (stored/original): 1000 -> 460 bytes (46.0% of original, 54.0% saved)\n"
         f"ratio (archive file/original): 1000 -> {len(SINGLE_BCH)} bytes (56.6% of original, 43.4% saved)\n"
         "BCH parity overhead: 60 bytes (15.000% of blob)\n"),
    Case(name="kvarc ratio of a directory and two files", args=["--kvarc", "ratio", "m.kvarc"],
         files={"m.kvarc": MIXED},
         stdout=COLUMNS
         + "docs" + " " * 36 + "            0            0            0       -    0 -\n"
         + "docs/readme.txt" + " " * 25 + "          300          120          120   40.0%    9 -\n"
         + "docs/big.bin" + " " * 28 + "           50           64           70  140.0%    3 BCH\n"
         "3 entries (2 files)\n"
         f"total original 350, blob 184, stored 190, archive file {len(MIXED)} bytes\n"
         "ratio (stored/original): 350 -> 190 bytes (54.3% of original, 45.7% saved)\n"
         f"ratio (archive file/original): 350 -> {len(MIXED)} bytes (136.9% of original, -36.9% saved)\n"
         "BCH parity overhead: 6 bytes (3.261% of blob)\n"),
    Case(name="kvarc ratio escapes control characters in stored names", args=["--kvarc", "ratio", "c.kvarc"],
         files={"c.kvarc": CONTROLS},
         stdout=COLUMNS
         + "\\x1b[2J\\x9b1m\\xc2\\x9b0m\\x07" + " " * 13 + "            0            0            0       -    6 -\n"
         "1 entries (1 files)\n"
         f"total original 0, blob 0, stored 0, archive file {len(CONTROLS)} bytes\n"
         "ratio (stored/original): 0 -> 0 bytes\n"
         f"ratio (archive file/original): 0 -> {len(CONTROLS)} bytes\n"),
    Case(name="kvarc ratio treats a stray byte as the end", args=["--kvarc", "ratio", "s.kvarc"],
         files={"s.kvarc": file_header() + b"\x07"},
         stdout=COLUMNS + "0 entries (0 files)\n"
         "total original 0, blob 0, stored 0, archive file 17 bytes\n"
         "ratio (stored/original): 0 -> 0 bytes\n"
         "ratio (archive file/original): 0 -> 17 bytes\n"),
    Case(name="kvarc ratio lists an entry whose data runs past the end", args=["--kvarc", "ratio", "p.kvarc"],
         files={"p.kvarc": PAST_END},
         stdout=COLUMNS
         + "cut.bin" + " " * 33 + "          100         1000         1000 1000.0%    6 -\n"
         "1 entries (1 files)\n"
         "total original 100, blob 1000, stored 1000, archive file 106 bytes\n"
         "ratio (stored/original): 100 -> 1000 bytes (1000.0% of original, -900.0% saved)\n"
         "ratio (archive file/original): 100 -> 106 bytes (106.0% of original, -6.0% saved)\n"
         "BCH parity overhead: 0 bytes (0.000% of blob)\n"),
    Case(name="kvarc ratio of a truncated entry header", args=["--kvarc", "ratio", "t.kvarc"],
         files={"t.kvarc": file_header() + entry(b"one", 1, 0, 2, 2, 2) + b"\x05\x00" + bytes(77)},
         stdout=COLUMNS + "one" + " " * 37 + "            2            2            2  100.0%    1 -\n",
         stderr="kvarc-wrap: truncated entry header\n", rc=3),
    Case(name="kvarc ratio of a truncated entry path", args=["--kvarc", "ratio", "t.kvarc"],
         files={"t.kvarc": file_header() + entry(b"longer-name", 1)[:85]},
         stdout=COLUMNS, stderr="kvarc-wrap: truncated entry path\n", rc=3),
    Case(name="kvarc ratio of a file with the wrong magic", args=["--kvarc", "ratio", "x.kvarc"],
         files={"x.kvarc": b"KVAX" + bytes([5]) + bytes(11)},
         stderr="kvarc-wrap: x.kvarc is not an kvarc archive (bad magic)\n", rc=3),
    Case(name="kvarc ratio of a file shorter than the header", args=["--kvarc", "ratio", "x.kvarc"],
         files={"x.kvarc": file_header()[:15]},
         stderr="kvarc-wrap: x.kvarc is not an kvarc archive (bad magic)\n", rc=3),
    Case(name="kvarc ratio of a version 4 container", args=["--kvarc", "ratio", "v4.kvarc"],
         files={"v4.kvarc": file_header(4) + END},
         stderr="kvarc-wrap: v4.kvarc is kvarc format v4; only v5 is supported\n", rc=3),
    Case(name="kvarc ratio of a missing file", args=["--kvarc", "ratio", "missing.kvarc"],
         stderr="missing.kvarc: No such file or directory\n", rc=2),

    Case(name="kvarc convert of a missing input", args=["--kvarc", "convert", "missing.tar", "o.kvarc"],
         stderr="kvarc-wrap: convert input missing.tar is not a file\n", rc=2),
    Case(name="kvarc convert of a directory", args=["--kvarc", "convert", "somedir", "o.kvarc"],
         files={"somedir/inner": b"x"}, stderr="kvarc-wrap: convert input somedir is not a file\n", rc=2),
    Case(name="kvarc convert with neither side kvarc", args=["--kvarc", "convert", "a.tar", "b.tar"],
         files={"a.tar": b""},
         stderr="kvarc-wrap: convert needs exactly one .kvarc side (got a.tar -> b.tar)\n", rc=2),
    Case(name="kvarc convert with both sides kvarc in any case", args=["--kvarc", "convert", "a.kvarc", "b.KVARC"],
         files={"a.kvarc": b""},
         stderr="kvarc-wrap: convert needs exactly one .kvarc side (got a.kvarc -> b.KVARC)\n", rc=2),
    Case(name="kvarc convert to an output without a name", args=["--kvarc", "convert", "a.tgz", "..kvarc"],
         files={"a.tgz": b""}, stderr="kvarc-wrap: convert output ..kvarc has no usable name\n", rc=2),
]
