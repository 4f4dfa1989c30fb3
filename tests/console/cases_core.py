"""Console cases of the dump, the console front end, the logic commands and the common options."""
import array
import fcntl
import os
import termios
import threading
import time

from console_case import Case

EXAMPLE = bytes.fromhex("48656c6c6f2c20576f726c642100010" "2fffe6162636465666768696a0000")
EXAMPLE_DUMP = (
    "00000000  48 65 6c 6c 6f 2c 20 57  6f 72 6c 64 21 00 01 02  |Hello, World!...|\n"
    "00000010  ff fe 61 62 63 64 65 66  67 68 69 6a 00 00        |..abcdefghij..|\n"
    "printable runs: 2, longest 13 bytes at offset 0x0\n")
TWENTY = bytes(range(0x41, 0x41 + 20))  # "ABCDEFGHIJKLMNOPQRST"

USAGE = (
    "usage: byteowl [common options] [app options]\n"
    "app options: --kvarc --logic --no-color --offset --selftest --width (common options come "
    "first; --logic ... is verbatim)\n"
    "common options:\n"
    "  --help                 show this help and exit 0 (no GUI)\n"
    "  --version              print app name + version and exit 0\n"
    "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
    "  --theme=<name>         same; WRENFOLD_THEME env fallback, CLI wins\n"
    "  --geometry WxH         window size, 200x150..7680x4320\n"
    "  --fullscreen           fullscreen window\n"
    "  --screenshot FILE.png  capture own window after settle, then exit\n"
    "  --verbose / --quiet    log verbosity\n"
    "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
    "                         WRENFOLD_RENDER_MODE env fallback)\n"
    "  --prerender            retained + warm caches on first frame\n"
    "  --logging/--interval   not supported by this app: one-shot file/content\n"
    "operation, no sampled state (see README)\n")

THEMES = (
    "Available themes (--theme <name> or WRENFOLD_THEME=<name>):\n"
    "  github-dark          GitHub Primer dark; most-installed VS Code color theme family. (dark)\n"
    "  one-dark             Atom One Dark blue-grey dark theme. (dark)\n"
    "  dracula              Dark purple-grey with candy-bright pink, purple, green and cyan. (dark)\n"
    "  monokai              Sublime-era olive-black with hot pink, lime and orange. (dark)\n"
    "  tokyo-night          Deep blue-black city-night palette with neon blue and violet. (dark)\n"
    "  catppuccin-mocha     Soothing pastel dark flavour of Catppuccin. (dark)\n"
    "  nord                 Arctic north-bluish polar-night and frost palette. (dark)\n"
    "  solarized-dark       CIELAB-designed low-contrast teal-on-navy classic. (dark)\n"
    "  gruvbox-dark         Warm retro-groove browns, cream, mustard and orange. (dark)\n"
    "  github-light         GitHub Primer light; familiar white and blue-grey. (light)\n"
    "  catppuccin-latte     Pastel light flavour of Catppuccin. (light)\n"
    "  solarized-light      Ink-on-cream Solarized counterpart sharing the accent set. (light)\n")

CONSOLE_HELP = (
    "byteowl \u2014 hexdump with ASCII and highlighting of printable runs.\n"
    "Usage: byteowl [-n BYTES] [--offset N] [--width N] [--no-color] FILE\n"
    "Prints offset, hex bytes, and an ASCII column; the summary line reports\n"
    "how many printable runs of 4+ characters exist and where the longest is.\n"
    "common console options:\n"
    "  --help                 show this help and exit 0\n"
    "  --version              print app name + version and exit 0\n"
    "  --logging FILE.csv     not supported by this app: one-shot analysis of user-supplied input; "
    "no time series\n"
    "  --interval SECONDS     validated (default 5, must be > 0); no logging to sample\n"
    "  --verbose / --quiet    common-option diagnostics\n")

NO_RUNS = "printable runs: 0, longest 0 bytes at offset 0x0\n"
FILE_REQUIRED = "byteowl: FILE required\n"
GUI_REFUSED = "byteowl: error: console-only app: GUI option {} is not supported\n"
UNKNOWN_LOGIC = "byteowl: unknown logic command\n"
LOGGING_REFUSED = ("byteowl: error: --logging not supported by this app: one-shot analysis of "
                   "user-supplied input; no time series\n")
NO_SUCH_FILE = "byteowl: No such file or directory\n"
WRITE_ERROR = "byteowl: write error: No space left on device\n"


FOUR_GIB = 1 << 32
FIVE_GIB = 5 << 30
STRADDLE = b"ABCDEFGHIJKLMNOPQRSTUVWX"  # written at 4 GiB - 8, so it crosses 2^32


def big_sparse(wd):
    """A 5 GiB file of holes with STRADDLE across 2^32 and TWENTY as its last bytes."""
    with open(os.path.join(wd, "big.bin"), "wb") as f:
        f.truncate(FIVE_GIB)
        f.seek(FOUR_GIB - 8)
        f.write(STRADDLE)
        f.seek(FIVE_GIB - len(TWENTY))
        f.write(TWENTY)


def fifo_feeding(content):
    """Setup that makes the named pipe "fifo" and feeds `content` through it to the program."""
    def setup(wd):
        path = os.path.join(wd, "fifo")
        os.mkfifo(path)
        # Opened for reading and writing, the pipe has a writer before the program starts: Wine's
        # server opens the reading end without waiting, and a pipe without a writer reads as
        # empty. The end of the data reaches the program when that writer closes, which waits
        # until the program has drained the pipe (or stopped reading for a minute).
        fd = os.open(path, os.O_RDWR)

        def feed():
            try:
                os.set_blocking(fd, True)
                view = memoryview(content)
                while view:
                    view = view[os.write(fd, view):]
                deadline = time.monotonic() + 60
                while time.monotonic() < deadline:
                    unread = array.array("i", [0])
                    fcntl.ioctl(fd, termios.FIONREAD, unread)
                    if unread[0] == 0:
                        break
                    time.sleep(0.002)
            finally:
                os.close(fd)
        threading.Thread(target=feed, daemon=True).start()
    return setup


BIG_TAIL = ("13fffffec  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|\n"
            "13ffffffc  51 52 53 54                                       |QRST|\n"
            "printable runs: 1, longest 20 bytes at offset 0x13fffffec\n")
PIPED = b"0123456789abcdefGHIJ"
PIPED_AT_16 = ("00000010  47 48 49 4a                                       |GHIJ|\n"
               "printable runs: 1, longest 4 bytes at offset 0x10\n")
CYCLE = bytes(range(256)) * 547  # 140032 bytes: more than two read blocks
CYCLE_AT_70000 = ("00011170  70 71 72 73 74 75 76 77  78 79 7a 7b 7c 7d 7e 7f  |pqrstuvwxyz{|}~.|\n"
                  "00011180  80 81 82 83                                       |....|\n"
                  "printable runs: 1, longest 15 bytes at offset 0x11170\n")


def ex(name, args, **kw):
    return Case(name=name, args=args, files={"ex.bin": EXAMPLE}, **kw)


def bad_interval(value):
    return Case(name=f"logic run --interval {value!r} refused", args=["--logic", "run", "--interval", value, "f"],
                stderr=f"byteowl: error: invalid --interval '{value}' (want seconds > 0)\n", rc=2)


CASES = [
    # The dump itself.
    ex("example dump", ["ex.bin"], stdout=EXAMPLE_DUMP),
    ex("no-color on a pipe is the same dump", ["--no-color", "ex.bin"], stdout=EXAMPLE_DUMP),
    Case(name="empty file", args=["e.bin"], files={"e.bin": b""}, stdout=NO_RUNS),
    ex("count 0 prints only the summary", ["-n", "0", "ex.bin"], stdout=NO_RUNS),
    ex("negative count dumps everything", ["-n", "-5", "ex.bin"], stdout=EXAMPLE_DUMP),
    ex("negative offset is the start", ["--offset", "-3", "ex.bin"], stdout=EXAMPLE_DUMP),
    ex("offset past the end", ["--offset", "100", "ex.bin"], stdout=NO_RUNS),
    Case(name="offset 5 on 20 bytes", args=["--offset", "5", "t.bin"], files={"t.bin": TWENTY},
         stdout="00000005  46 47 48 49 4a 4b 4c 4d  4e 4f 50 51 52 53 54     |FGHIJKLMNOPQRST|\n"
                "printable runs: 1, longest 15 bytes at offset 0x5\n"),
    ex("count shorter than the file", ["-n", "3", "ex.bin"],
       stdout="00000000  48 65 6c                                          |Hel|\n" + NO_RUNS),
    ex("width 4 has no gap", ["--width", "4", "-n", "6", "ex.bin"],
       stdout="00000000  48 65 6c 6c  |Hell|\n00000004  6f 2c        |o,|\n"
              "printable runs: 1, longest 6 bytes at offset 0x0\n"),
    ex("width 9 short row keeps the gap", ["--width", "9", "-n", "11", "ex.bin"],
       stdout="00000000  48 65 6c 6c 6f 2c 20 57  6f  |Hello, Wo|\n"
              "00000009  72 6c                        |rl|\n"
              "printable runs: 1, longest 11 bytes at offset 0x0\n"),
    Case(name="three printable bytes are no run", args=["r.bin"], files={"r.bin": b"\x00abc\x00"},
         stdout="00000000  00 61 62 63 00                                    |.abc.|\n" + NO_RUNS),
    Case(name="equal runs keep the first", args=["r.bin"], files={"r.bin": b"abcd\x00wxyz"},
         stdout="00000000  61 62 63 64 00 77 78 79  7a                       |abcd.wxyz|\n"
                "printable runs: 2, longest 4 bytes at offset 0x0\n"),
    Case(name="run across rows is one run", args=["--width", "4", "r.bin"], files={"r.bin": b"\x01\x02abcdef"},
         stdout="00000000  01 02 61 62  |..ab|\n00000004  63 64 65 66  |cdef|\n"
                "printable runs: 1, longest 6 bytes at offset 0x2\n"),
    Case(name="high bytes are never printable", args=["r.bin"], files={"r.bin": b"ab\x80\xffcd\x7f~~~~"},
         stdout="00000000  61 62 80 ff 63 64 7f 7e  7e 7e 7e                 |ab..cd.~~~~|\n"
                "printable runs: 1, longest 4 bytes at offset 0x7\n"),
    Case(name="standard input is not a file argument", args=["-"], stdin=EXAMPLE,
         stderr="byteowl: unknown option -\n", rc=2),

    # Offsets and counts past 2^32 on a sparse 5 GiB file, and values beyond 64 bits.
    Case(name="offset across 2^32", args=["--offset", "4294967288", "-n", "24", "big.bin"], setup=big_sparse,
         stdout="fffffff8  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|\n"
                "100000008  51 52 53 54 55 56 57 58                           |QRSTUVWX|\n"
                "printable runs: 1, longest 24 bytes at offset 0xfffffff8\n"),
    Case(name="offset 20 bytes before the end of 5 GiB", args=["--offset", "5368709100", "-n", "100", "big.bin"], setup=big_sparse,
         stdout=BIG_TAIL),
    Case(name="count past 2^32", args=["-n", "4294967312", "--offset", "5368709100", "big.bin"], setup=big_sparse,
         stdout=BIG_TAIL),
    Case(name="offset at the end of a 5 GiB file", args=["-n", "16", "--offset", "5368709120", "big.bin"],
         setup=big_sparse, stdout=NO_RUNS),
    # Hexadecimal counts and offsets, as hex dumps print them.
    Case(name="hex offset 0x5 on 20 bytes", args=["--offset", "0x5", "t.bin"], files={"t.bin": TWENTY},
         stdout="00000005  46 47 48 49 4a 4b 4c 4d  4e 4f 50 51 52 53 54     |FGHIJKLMNOPQRST|\n"
                "printable runs: 1, longest 15 bytes at offset 0x5\n"),
    Case(name="hex offset with capital X and digits", args=["--offset", "0XA", "t.bin"], files={"t.bin": TWENTY},
         stdout="0000000a  4b 4c 4d 4e 4f 50 51 52  53 54                    |KLMNOPQRST|\n"
                "printable runs: 1, longest 10 bytes at offset 0xa\n"),
    ex("hex count", ["-n", "0x3", "ex.bin"],
       stdout="00000000  48 65 6c                                          |Hel|\n" + NO_RUNS),
    ex("hex count 0x0 prints only the summary", ["-n", "0x0", "ex.bin"], stdout=NO_RUNS),
    ex("hex offset past the end", ["--offset", "0x100", "ex.bin"], stdout=NO_RUNS),
    ex("negative hex offset is the start", ["--offset", "-0x10", "ex.bin"], stdout=EXAMPLE_DUMP),
    ex("hex offset beyond 64 bits saturates", ["--offset", "0x10000000000000000", "ex.bin"], stdout=NO_RUNS),
    ex("hex count beyond 64 bits is everything", ["-n", "0xffffffffffffffffff", "ex.bin"], stdout=EXAMPLE_DUMP),
    ex("0x without a hex digit is 0", ["-n", "0xg", "ex.bin"], stdout=NO_RUNS),
    ex("a leading zero stays decimal", ["-n", "010", "--width", "4", "ex.bin"], stdout=(
        "00000000  48 65 6c 6c  |Hell|\n"
        "00000004  6f 2c 20 57  |o, W|\n"
        "00000008  6f 72        |or|\n"
        "printable runs: 1, longest 10 bytes at offset 0x0\n")),
    ex("the width stays decimal", ["--width", "0x10", "ex.bin"], stderr="byteowl: --width must be 4..64\n", rc=2),
    Case(name="hex offset across 2^32", args=["--offset", "0xfffffff8", "-n", "0x18", "big.bin"], setup=big_sparse,
         stdout="fffffff8  41 42 43 44 45 46 47 48  49 4a 4b 4c 4d 4e 4f 50  |ABCDEFGHIJKLMNOP|\n"
                "100000008  51 52 53 54 55 56 57 58                           |QRSTUVWX|\n"
                "printable runs: 1, longest 24 bytes at offset 0xfffffff8\n"),
    ex("offset beyond 64 bits saturates", ["--offset", "99999999999999999999", "ex.bin"], stdout=NO_RUNS),
    ex("negative offset beyond 64 bits is the start", ["--offset", "-99999999999999999999", "ex.bin"],
       stdout=EXAMPLE_DUMP),
    ex("count beyond 64 bits is everything", ["-n", "99999999999999999999", "ex.bin"], stdout=EXAMPLE_DUMP),
    ex("negative count beyond 64 bits is everything", ["-n", "-99999999999999999999", "ex.bin"],
       stdout=EXAMPLE_DUMP),
    Case(name="offset with blanks, a sign and a tail", args=["--offset", " \t+16xyz", "t.bin"],
         files={"t.bin": TWENTY},
         stdout="00000010  51 52 53 54                                       |QRST|\n"
                "printable runs: 1, longest 4 bytes at offset 0x10\n"),

    # Input that cannot seek is read up to the offset. Wine opens /dev/stdin in its server, whose
    # standard input it is, so the named pipe carries the cases of both builds.
    Case(name="piped standard input at offset 16", args=["--offset", "16", "/dev/stdin"], stdin=PIPED,
         stdout=PIPED_AT_16, platforms=("linux",)),
    Case(name="piped standard input ending before the offset", args=["--offset", "100", "/dev/stdin"],
         stdin=PIPED, stdout=NO_RUNS, platforms=("linux",)),
    Case(name="named pipe at offset 16", args=["--offset", "16", "fifo"], setup=fifo_feeding(PIPED),
         stdout=PIPED_AT_16),
    Case(name="named pipe ending before the offset", args=["--offset", "100", "fifo"], setup=fifo_feeding(PIPED),
         stdout=NO_RUNS),
    Case(name="named pipe skipped over two blocks", args=["--offset", "70000", "-n", "20", "fifo"],
         setup=fifo_feeding(CYCLE), stdout=CYCLE_AT_70000),

    # Console errors.
    Case(name="no arguments without a display", args=[], stderr=FILE_REQUIRED, rc=2),
    Case(name="missing file", args=["nope.bin"], stderr=NO_SUCH_FILE, rc=1),
    ex("two files", ["ex.bin", "ex.bin"], stderr="byteowl: only one FILE argument\n", rc=2),
    ex("-n without a value", ["ex.bin", "-n"], stderr="byteowl: unknown option -n\n", rc=2),
    ex("--width= form is unknown", ["--width=8", "ex.bin"], stderr="byteowl: unknown option --width=8\n", rc=2),
    ex("width 3", ["--width", "3", "ex.bin"], stderr="byteowl: --width must be 4..64\n", rc=2),
    ex("width 65", ["--width", "65", "ex.bin"], stderr="byteowl: --width must be 4..64\n", rc=2),
    Case(name="width 3 without a file wants the file", args=["--width", "3"], stderr=FILE_REQUIRED, rc=2),
    ex("value after -n may start with a dash", ["-n", "-x", "ex.bin"], stdout=NO_RUNS),
    ex("--kvarc= is not the archive mode", ["--kvarc=1", "x"], stderr="byteowl: unknown option --kvarc=1\n", rc=2),
    ex("--logic= is not a logic command", ["--logic=run", "ex.bin"], stderr="byteowl: unknown option --logic=run\n", rc=2),
    Case(name="a directory is a read error", args=["d"], setup=lambda wd: __import__("os").mkdir(wd + "/d"),
         stdout=NO_RUNS, stderr="byteowl: Is a directory\n", rc=1,
         windows={"stdout": b"", "stderr": b"byteowl: Permission denied\n"}),
    # Names are UTF-8 on both systems (Wine reads the command line in the locale's encoding).
    Case(name="a file name outside ASCII", args=["d\u00e9j\u00e0 \u65e5\u672c.bin"],
         files={"d\u00e9j\u00e0 \u65e5\u672c.bin": EXAMPLE}, env={"LC_ALL": "C.UTF-8"},
         stdout=EXAMPLE_DUMP),
    # A full disk: the rows are lost, so the run must not end as a success.
    ex("a full disk is a write error", ["ex.bin"], stdout_to="/dev/full",
       stderr=WRITE_ERROR, rc=1),
    Case(name="a full disk ends a long dump with one message", args=["big.bin"], files={"big.bin": bytes(range(256)) * 1024},
         stdout_to="/dev/full", stderr=WRITE_ERROR, rc=1),
    ex("a full disk fails the example dump", ["--logic", "mock"], stdout_to="/dev/full",
       stderr=WRITE_ERROR, rc=1),
    ex("a full disk fails a logic run", ["--logic", "run", "ex.bin"], stdout_to="/dev/full",
       stderr=WRITE_ERROR, rc=1),
    # On Windows the layer's display always opens; the window suite covers that start.
    Case(name="a display with no arguments tries the window", args=[], env={"DISPLAY": ":999"},
         stderr="byteowl: cannot open display\n", rc=1, platforms=("linux",)),
    ex("a display with arguments is the console", ["ex.bin"], env={"DISPLAY": ":999"}, stdout=EXAMPLE_DUMP),

    # Self-test.
    Case(name="selftest", args=["--selftest"], stdout="byteowl selftest: PASS\n"),
    ex("selftest after a file ignores it", ["ex.bin", "--selftest"], stdout="byteowl selftest: PASS\n"),
    ex("unknown option before selftest wins", ["--bogus-x", "--selftest"],
       stderr="error: unknown option --bogus-x\n" + USAGE, rc=2),
    ex("unknown short option before selftest", ["-q", "--selftest"], stderr="byteowl: unknown option -q\n", rc=2),

    # Logic commands.
    Case(name="logic mock", args=["--logic", "mock"], stdout=EXAMPLE_DUMP + "example dump of 30 fixed bytes\n"),
    Case(name="logic mock ignores more words", args=["--logic", "mock", "x", "--help"],
         stdout=EXAMPLE_DUMP + "example dump of 30 fixed bytes\n"),
    Case(name="logic selftest", args=["--logic", "selftest"], stdout="byteowl selftest: PASS\n"),
    Case(name="logic alone", args=["--logic"], stderr=UNKNOWN_LOGIC, rc=2),
    Case(name="logic MOCK is case-sensitive", args=["--logic", "MOCK"], stderr=UNKNOWN_LOGIC, rc=2),
    Case(name="logic run without a file", args=["--logic", "run"], stderr=FILE_REQUIRED, rc=2),
    ex("logic run dumps", ["--logic", "run", "ex.bin"], stdout=EXAMPLE_DUMP),
    Case(name="logic run --help", args=["--logic", "run", "--help"], stdout=CONSOLE_HELP),
    Case(name="logic run -h", args=["--logic", "run", "-h"], stdout=CONSOLE_HELP),
    Case(name="logic run --version", args=["--logic", "run", "--version"], stdout="byteowl 0.1.0\n"),
    Case(name="logic run help before version", args=["--logic", "run", "--help", "--version"], stdout=CONSOLE_HELP),
    Case(name="logic run version before help", args=["--logic", "run", "--version", "--help"], stdout="byteowl 0.1.0\n"),
    Case(name="logic run help with an error", args=["--logic", "run", "--help", "--interval"],
         stderr="byteowl: error: --interval needs a value (seconds > 0)\n", rc=2),
    Case(name="logic run --screenshot refused", args=["--logic", "run", "--screenshot", "a.png", "f"],
         stderr=GUI_REFUSED.format("--screenshot"), rc=2),
    Case(name="logic run --theme= refused", args=["--logic", "run", "--theme=nord", "f"],
         stderr=GUI_REFUSED.format("--theme"), rc=2),
    Case(name="logic run --fullscreen refused", args=["--logic", "run", "--fullscreen"],
         stderr=GUI_REFUSED.format("--fullscreen"), rc=2),
    Case(name="logic run --geometryx is no window option", args=["--logic", "run", "--geometryx"],
         stderr="byteowl: unknown option --geometryx\n", rc=2),
    Case(name="logic run --logging with a file", args=["--logic", "run", "--logging", "a.csv"],
         stderr=LOGGING_REFUSED, rc=2),
    Case(name="logic run --logging= empty", args=["--logic", "run", "--logging="],
         stderr="byteowl: error: --logging needs a file\n", rc=2),
    Case(name="logic run --logging last", args=["--logic", "run", "--logging"],
         stderr="byteowl: error: --logging needs a file\n", rc=2),
    bad_interval("0"), bad_interval("abc"), bad_interval("5s"), bad_interval("nan"), bad_interval("1e309"),
    bad_interval(""),
    ex("logic run --interval .5 accepted", ["--logic", "run", "--interval", ".5", "ex.bin"], stdout=EXAMPLE_DUMP),
    ex("logic run --interval=2 accepted", ["--logic", "run", "--interval=2", "--verbose", "ex.bin"],
       stdout=EXAMPLE_DUMP,
       stderr="byteowl: console options: logging=off interval=2s verbosity=1\n"),
    ex("logic run --verbose", ["--logic", "run", "--verbose", "ex.bin"], stdout=EXAMPLE_DUMP,
       stderr="byteowl: console options: logging=off interval=5s verbosity=1\n"),
    ex("logic run --verbose then --quiet", ["--logic", "run", "--verbose", "--quiet", "ex.bin"],
       stdout=EXAMPLE_DUMP),
    ex("logic run verbose diagnostic follows an error", ["--logic", "run", "--verbose", "missing.bin"],
       stderr="byteowl: console options: logging=off interval=5s verbosity=1\n" + NO_SUCH_FILE, rc=1),
    ex("logic run --theme nord is refused", ["--logic", "run", "--theme", "nord", "ex.bin"],
       stderr=GUI_REFUSED.format("--theme"), rc=2),

    # Common options.
    Case(name="--help", args=["--help"], stdout=USAGE),
    Case(name="-h", args=["-h"], stdout=USAGE),
    Case(name="--help stops the scan", args=["--help", "--bogus"], stdout=USAGE),
    Case(name="--version", args=["--version"], stdout="byteowl 1.0.0\n"),
    Case(name="bare --theme lists themes", args=["--theme"], stdout=THEMES),
    Case(name="--theme before a long option lists themes", args=["--theme", "--fullscreen"], stdout=THEMES),
    Case(name="--theme -x is an unknown key", args=["--theme", "-x"],
         stderr="error: unknown theme '-x'\n" + THEMES, rc=2),
    Case(name="--theme= empty key", args=["--theme="], stderr="error: unknown theme ''\n" + THEMES, rc=2),
    ex("--theme nord dumps", ["--theme", "nord", "ex.bin"], stdout=EXAMPLE_DUMP),
    ex("options anywhere before the file", ["ex.bin", "-n", "64", "--theme", "dracula"], stdout=EXAMPLE_DUMP),
    ex("CLI theme wins over a bad variable", ["--theme", "nord", "ex.bin"], env={"WRENFOLD_THEME": "nope"},
       stdout=EXAMPLE_DUMP),
    ex("bad WRENFOLD_THEME", ["ex.bin"], env={"WRENFOLD_THEME": "nope"},
       stderr="error: unknown theme 'nope'\n" + THEMES, rc=2),
    ex("empty WRENFOLD_THEME is ignored", ["ex.bin"], env={"WRENFOLD_THEME": ""}, stdout=EXAMPLE_DUMP),
    ex("geometry minimum", ["--geometry", "200x150", "ex.bin"], stdout=EXAMPLE_DUMP),
    ex("geometry maximum after =", ["--geometry=7680x4320", "ex.bin"], stdout=EXAMPLE_DUMP),
    Case(name="geometry last", args=["--geometry"], stderr="error: --geometry needs WxH\n" + USAGE, rc=2),
    *[Case(name=f"geometry {value!r} refused", args=[f"--geometry={value}"],
           stderr=f"error: invalid --geometry '{value}' (want WxH, 200x150..7680x4320)\n" + USAGE, rc=2)
      for value in ("199x150", "200x4321", "800x600px", "800x", "")],
    # 4294967496 is 2^32 + 200 and 4294967446 is 2^32 + 150: inside the range once wrapped.
    *[Case(name=f"geometry overflow {value!r} refused", args=["--geometry", value, "ex.bin"], files={"ex.bin": EXAMPLE},
           stderr=f"error: invalid --geometry '{value}' (want WxH, 200x150..7680x4320)\n" + USAGE, rc=2)
      for value in ("4294967496x600", "800x4294967446", "18446744073709552416x600")],
    Case(name="screenshot empty", args=["--screenshot="], stderr="error: --screenshot needs a file\n" + USAGE, rc=2),
    Case(name="screenshot last", args=["--screenshot"], stderr="error: --screenshot needs a file\n" + USAGE, rc=2),
    ex("screenshot takes the next word", ["--screenshot", "--fullscreen", "ex.bin"], stdout=EXAMPLE_DUMP),
    Case(name="logging refused", args=["--logging", "a.csv"],
         stderr="error: --logging not supported by this app\n" + USAGE, rc=2),
    Case(name="interval refused", args=["--interval", "2.5"],
         stderr="error: --interval not supported by this app (logging is N/A, see README)\n" + USAGE, rc=2),
    Case(name="render-mode empty", args=["--render-mode="],
         stderr="error: --render-mode needs immediate|dirty|retained\n" + USAGE, rc=2),
    Case(name="render-mode bad", args=["--render-mode", "fast"],
         stderr="error: invalid --render-mode 'fast' (want immediate|dirty|retained)\n" + USAGE, rc=2),
    ex("render-mode prerender accepted", ["--render-mode=prerender", "--prerender", "ex.bin"], stdout=EXAMPLE_DUMP),
    ex("--no-color=1 reaches the application", ["--no-color=1", "ex.bin"],
       stderr="byteowl: unknown option --no-color=1\n", rc=2),
    Case(name="--nocolor is unknown", args=["--nocolor"], stderr="error: unknown option --nocolor\n" + USAGE, rc=2),
    # "--" ends the options, as for other utilities: what follows is the file, whatever it looks like.
    Case(name="-- alone wants the file", args=["--"], stderr=FILE_REQUIRED, rc=2),
    Case(name="-- before a file named like an option", args=["--", "-dash.bin"], files={"-dash.bin": EXAMPLE},
         stdout=EXAMPLE_DUMP),
    ex("options before --", ["-n", "0", "--no-color", "--", "ex.bin"], stdout=NO_RUNS),
    ex("-- after the file", ["ex.bin", "--"], stdout=EXAMPLE_DUMP),
    Case(name="--version after -- is a file name", args=["--", "--version"], stderr=NO_SUCH_FILE, rc=1),
    Case(name="--help after -- is a file name", args=["--", "--help"], stderr=NO_SUCH_FILE, rc=1),
    Case(name="--selftest after -- is a file name", args=["--", "--selftest"], stderr=NO_SUCH_FILE, rc=1),
    Case(name="a theme after -- is not chosen", args=["--", "--theme", "nord"],
         stderr="byteowl: only one FILE argument\n", rc=2),
    Case(name="--kvarc after -- is a file name", args=["--", "--kvarc"], stderr=NO_SUCH_FILE, rc=1),
    Case(name="--logic after -- is a file name", args=["--", "--logic"], stderr=NO_SUCH_FILE, rc=1),
    Case(name="a second -- is a file name", args=["--", "--"], files={"--": EXAMPLE}, stdout=EXAMPLE_DUMP),
    Case(name="-- and two files", args=["--", "-a", "-b"], stderr="byteowl: only one FILE argument\n", rc=2),
    ex("the value of -n may be --", ["-n", "--", "ex.bin"], stdout=NO_RUNS),
    ex("logic run with --", ["--logic", "run", "--", "ex.bin"], stdout=EXAMPLE_DUMP),
    Case(name="logic run --version after --", args=["--logic", "run", "--", "--version"], stderr=NO_SUCH_FILE, rc=1),
    Case(name="a display does not open the window for --", args=["--"], env={"DISPLAY": ":999"},
         stderr=FILE_REQUIRED, rc=2),
    ex("common options after --logic are verbatim", ["--logic", "run", "--quiet", "ex.bin"], stdout=EXAMPLE_DUMP),
    ex("the kvarc mode takes over", ["--kvarc"], stderr=(
        "usage: --kvarc create <src> <archive.kvarc> [level 0-9] [ecc 0-7]\n"
        "       --kvarc list <archive.kvarc>\n"
        "       --kvarc extract <archive.kvarc> <destdir>\n"
        "       --kvarc test <archive.kvarc>\n"
        "       --kvarc ratio <archive.kvarc>\n"
        "       --kvarc convert <in> <out>   (.tar/.tar.gz/.tgz/.zip/.gz <-> .kvarc)\n"), rc=2),
]
