#!/usr/bin/env python3
"""The window under a long run of random input: clicks in and around it, presses and releases
of buttons 1 to 3, wheel notches, typed text and editing keys, Tab, space, Return and
KP_Enter, all drawn from one seeded generator, so a seed names one sequence of events.

While it runs the process must stay alive. Afterwards its whole echo is taken apart into the
actions that produced it, and each one must be what the console prints: a dump's fields are
read back from its rows (first offset, bytes shown, row width) and the console is asked for
the same; error lines are asked of the console with the argument the window passed; the
example data, the self-test, help and version texts are compared whole. The resident size at
the end must be within 10 % of the size after the warm-up (Wine reports no GDI or USER object
counts, so under Wine this is the Windows process's resident size too).

usage: soak.py [--wine] BINARY [--events N] [--seed S]
"""
import argparse
import os
import random
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xharness as h  # noqa: E402

from Xlib import X, XK  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

WINDOW = (760, 560)
AROUND = 40            # clicks reach this far outside the window
# Events before the first resident size is taken. The native heap settles over the first two
# thousand events or so (about 8 % above its size at 600) and stays flat after that, so a run
# measures from two fifths of its events at the earliest.
WARM_UP = 600
GROWTH = 1.10
EVENT_GAP = 0.004      # seconds between events: the window keeps up, the queue stays short
IDLE_TICKS = 10        # processor time in clock ticks (1/100 s) a second of idle may take
# Events between pauses that let the window catch up: the Windows build under Wine handles
# input more slowly than it arrives, and a backlog would only grow.
CATCH_UP = 100

DATA_FILE = "d"
ENTRIES = [(440, 28), (440, 68), (440, 108), (440, 148)]
TARGETS = ENTRIES + [(90, 189), (240, 189), (415, 189), (560, 189), (380, 380)]
KEYS = ["BackSpace", "Delete", "Left", "Right", "Up", "Down", "Home", "End", "Prior", "Next",
        "Return", "KP_Enter", "Tab", "space"]
# Words worth typing besides random text: the data file, numbers around the window's limits,
# and texts that the console reads as options.
WORDS = [DATA_FILE, DATA_FILE, DATA_FILE, " ", "0", "4", "7", "8", "16", "64", "65", "100",
         "4096", "65536", "65537", "1073741824", "-1", "xyz", "--selftest", "--help",
         "--version", "--verbose", "-q", "."]
FIELD_VALUES = [
    [DATA_FILE, DATA_FILE, DATA_FILE, " d ", "", "nope", ".", "-q", "--selftest"],
    ["", "", "0", "1", "17", "300", "4096", "65536", "65537", "ab"],
    ["", "", "0", "5", "100", "2999", "5000", "1073741824", "-3"],
    ["", "", "", "4", "5", "7", "8", "9", "16", "33", "64", "3", "x"],
]

SUMMARY = re.compile(rb"printable runs: \d+, longest \d+ bytes at offset 0x[0-9a-f]+\n")
ROW = re.compile(rb"([0-9a-f]{8,})  ([0-9a-f ]*) \|([\x20-\x7e]*)\|\n")
UNKNOWN_OPTION = re.compile(rb"byteowl: unknown option (-.*)")
SAFE_ARGUMENT = re.compile(rb"[-A-Za-z0-9._ ]+")
NO_FILE = b"byteowl: type a file to dump (nothing read)"
BAD_NUMBERS = (b"byteowl: GUI bytes must be 0 to 65536 (empty = 4096), offset 0 to 1073741824 "
               b"(empty = 0), width 4 to 64 (empty = 16)")
# File texts whose diagnostics the console is asked for once: missing files (also names that
# Windows refuses), a directory, and the common options that logic_run handles itself.
ODD_FILES = ["no-such-file", "a*b", "a:b", "a?b", "a<b", "a|b", 'a"b', ".", "..", "--verbose",
             "--quiet", "--no-color", "--theme", "--geometry", "--fullscreen", "--screenshot",
             "--logging", "--interval", "-n", "--offset", "--width"]
# The window's fields pass through the console's common options too: "--verbose" typed as the
# byte count is taken away, and "-n" then takes the next argument as its value. What can come
# of that is asked of the console for lists that lead to each diagnostic.
ODD_LISTS = [("--no-color", "-n", "4096", name) for name in ODD_FILES] + [
    ("--no-color", "-n", "--verbose", "--offset", "5", DATA_FILE),
    ("--no-color", "-n", "--verbose", DATA_FILE),
    ("--no-color", "-n", "--verbose", "--width", "3", DATA_FILE),
]


def data_bytes():
    """Binary stretches, printable runs of every length around 4 and a run across rows."""
    rng = random.Random(7)
    parts = []
    for length in range(1, 40):
        parts.append(bytes(rng.randrange(256) for _ in range(length % 7 + 1)))
        parts.append(bytes(rng.randrange(0x20, 0x7f) for _ in range(length % 9)))
    parts.append(b"\x00" + b"a run that spans several rows of any width " * 3 + b"\xff")
    return (b"".join(parts) * 4)[:3000]


class Keyboard:
    """Key presses through XTEST, with Shift where the keymap puts a character on level 1."""

    def __init__(self, x):
        self.x = x
        self.shift = x.keysym_to_keycode(XK.XK_Shift_L)

    def code(self, keysym):
        code = self.x.keysym_to_keycode(keysym)
        if code == 0:
            raise AssertionError(f"no key for keysym {keysym:#x}")
        return code, self.x.keycode_to_keysym(code, 0) != keysym

    def tap(self, keysym):
        code, shifted = self.code(keysym)
        if shifted:
            xtest.fake_input(self.x, X.KeyPress, self.shift)
        xtest.fake_input(self.x, X.KeyPress, code)
        xtest.fake_input(self.x, X.KeyRelease, code)
        if shifted:
            xtest.fake_input(self.x, X.KeyRelease, self.shift)
        self.x.sync()


class Soak:
    def __init__(self, app, seed):
        self.app = app
        self.rng = random.Random(seed)
        self.keys = Keyboard(app.x)
        self.held = set()
        self.log = []

    def point(self):
        if self.rng.random() < 0.5:
            x, y = self.rng.choice(TARGETS)
            return x + self.rng.randint(-12, 12), y + self.rng.randint(-10, 10)
        return (self.rng.randint(-AROUND, WINDOW[0] + AROUND),
                self.rng.randint(-AROUND, WINDOW[1] + AROUND))

    def button(self, kind, number):
        xtest.fake_input(self.app.x, kind, number)
        self.app.x.sync()
        (self.held.add if kind == X.ButtonPress else self.held.discard)(number)

    def move(self, x, y):
        self.app.window.warp_pointer(x, y)
        self.app.x.sync()

    def type(self, text):
        for c in text:
            self.keys.tap(ord(c))

    def random_text(self):
        if self.rng.random() < 0.5:
            return self.rng.choice(WORDS)
        return "".join(chr(self.rng.randrange(0x20, 0x7f))
                       for _ in range(self.rng.randint(1, 6)))

    def fill_field(self, field, value):
        """A click into one entry, its text emptied from the end, a new value."""
        self.move(*ENTRIES[field])
        self.button(X.ButtonPress, 1)
        self.button(X.ButtonRelease, 1)
        self.keys.tap(XK.XK_End)
        for _ in range(40):
            self.keys.tap(XK.XK_BackSpace)
        self.type(value)
        return f"fill field {field} with {value!r}"

    def fill_form(self):
        """All four fields with values the window accepts, then Return or the Dump button:
        the random events in between rarely leave a dump that the window accepts."""
        values = [self.rng.choice([DATA_FILE, " d "]),
                  self.rng.choice(["", "0", "1", "17", "300", "4096", "65536"]),
                  self.rng.choice(["", "0", "5", "100", "2999", "5000"]),
                  self.rng.choice(["", "4", "5", "7", "8", "9", "16", "33", "64"])]
        for field, value in enumerate(values):
            self.fill_field(field, value)
        if self.rng.random() < 0.5:
            self.keys.tap(XK.XK_Return)
        else:
            self.move(*TARGETS[4])
            self.button(X.ButtonPress, 1)
            self.button(X.ButtonRelease, 1)
        return f"fill the form with {values!r} and dump"

    def step(self):
        """One random event; returns its description for the failure report."""
        r = self.rng.random()
        if r < 0.22:
            x, y = self.point()
            number = self.rng.choice((1, 1, 1, 2, 3, 4, 5))  # 4 and 5: a wheel notch
            self.move(x, y)
            self.button(X.ButtonPress, number)
            self.button(X.ButtonRelease, number)
            return f"click {number} at ({x}, {y})"
        if r < 0.32:
            x, y = self.point()
            number = self.rng.randint(1, 3)
            self.move(x, y)
            self.button(X.ButtonPress, number)
            return f"press {number} at ({x}, {y})"
        if r < 0.42:
            x, y = self.point()
            number = self.rng.randint(1, 3)
            self.move(x, y)
            self.button(X.ButtonRelease, number)
            return f"release {number} at ({x}, {y})"
        if r < 0.62:
            text = self.random_text()
            self.type(text)
            return f"type {text!r}"
        if r < 0.85:
            name = self.rng.choice(KEYS)
            self.keys.tap(XK.string_to_keysym(name))
            return f"key {name}"
        if r < 0.95:
            field = self.rng.randrange(4)
            return self.fill_field(field, self.rng.choice(FIELD_VALUES[field]))
        return self.fill_form()

    def release_all(self):
        for number in sorted(self.held):
            self.button(X.ButtonRelease, number)


def process_id(app):
    """The process that owns the window: the Windows program under Wine, else the child."""
    if not h.WINE:
        return app.proc.pid
    prop = app.window.get_full_property(app.x.intern_atom("_NET_WM_PID"), X.AnyPropertyType)
    if prop is None or not prop.value:
        raise AssertionError("the window names no process")
    return int(prop.value[0])


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no resident size")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def settle(app, pid, window=1.0):
    """Waits until the echo has stopped growing and the process is close to idle for `window`
    seconds. Wine's threads of the Windows process keep polling, so idle is a little work, not
    none."""
    deadline = time.monotonic() + h.WAIT
    last = (len(app.out.get()), len(app.err.get()), cpu_ticks(pid))
    while time.monotonic() < deadline:
        time.sleep(window)
        now = (len(app.out.get()), len(app.err.get()), cpu_ticks(pid))
        if now[:2] == last[:2] and now[2] - last[2] <= IDLE_TICKS * window:
            return
        last = now
    raise AssertionError("the window was still busy a minute after the input paused")


class Oracle:
    """The console's answers, each asked once."""

    def __init__(self, binary, workdir):
        self.binary = binary
        self.workdir = workdir
        self.answers = {}

    def ask(self, *args):
        if args not in self.answers:
            out, err, _ = h.console(self.binary, list(args), cwd=self.workdir)
            self.answers[args] = (out, err)
        return self.answers[args]

    def window_run(self, file_text):
        """logic_run with what the dump action passes for a file text and default fields."""
        return self.ask("--logic", "run", "--no-color", "-n", "4096", file_text)


def width_of(hex_area):
    """Bytes per row from the width of the hex area: three columns a byte, one more after
    the eighth."""
    return len(hex_area) // 3


def check_stdout(oracle, out, tally):
    """Takes the echo on standard output apart into actions and checks each."""
    whole = {
        "example data": oracle.ask("--logic", "mock")[0],
        "self-test": oracle.ask("--selftest")[0],
        "help": oracle.ask("--logic", "run", "--help")[0],
        "version": oracle.ask("--logic", "run", "--version")[0],
    }
    at = 0
    while at < len(out):
        name = next((n for n, text in whole.items() if out.startswith(text, at)), None)
        if name is not None:
            at += len(whole[name])
            tally[name] = tally.get(name, 0) + 1
            continue
        start, shown, width, begin = None, 0, 16, at
        while (row := ROW.match(out, at)) is not None:
            if start is None:
                start, width = int(row.group(1), 16), width_of(row.group(2))
            shown += len(re.findall(rb"[0-9a-f]{2}", row.group(2)))
            at = row.end()
        summary = SUMMARY.match(out, at)
        if summary is None:
            raise AssertionError(f"unrecognised echo at byte {at}: {out[at:at + 200]!r}")
        at = summary.end()
        if start is None:
            want, _ = oracle.ask("--no-color", "-n", "0", DATA_FILE)
            tally["empty dumps"] = tally.get("empty dumps", 0) + 1
        else:
            want, _ = oracle.ask("--no-color", "-n", str(shown), "--offset", str(start),
                                 "--width", str(width), DATA_FILE)
            tally["dumps with rows"] = tally.get("dumps with rows", 0) + 1
        if out[begin:at] != want:
            raise AssertionError(f"dump echo {out[begin:at][-400:]!r}, console {want[-400:]!r}")


def check_stderr(oracle, err, tally):
    """Every line on standard error is a refusal of the window or a console diagnostic."""
    known = {NO_FILE, BAD_NUMBERS}
    for args in ODD_LISTS:
        known.update(oracle.ask("--logic", "run", *args)[1].splitlines())
    for line in err.splitlines():
        kind = "window refusals" if line in (NO_FILE, BAD_NUMBERS) else "console errors"
        tally[kind] = tally.get(kind, 0) + 1
        if line in known:
            continue
        option = UNKNOWN_OPTION.fullmatch(line)
        if option is None:
            raise AssertionError(f"unexpected line on standard error: {line!r}")
        # Quotes and backslashes would be reshaped by the Windows command line on the way.
        if SAFE_ARGUMENT.fullmatch(option.group(1)):
            out, want = oracle.window_run(option.group(1).decode())
            if out or want != line + b"\n":
                raise AssertionError(f"{line!r}: the console prints {out!r} {want!r}")


def soak(binary, events, seed, sanitized):
    server = h.PrivateServer()
    workdir, remove = h.scratch_dir()
    with open(os.path.join(workdir, DATA_FILE), "wb") as f:
        f.write(data_bytes())
    app = h.App(binary, server, cwd=workdir)
    soaker = None
    try:
        app.wait_window()
        app.focus()
        pid = process_id(app)
        soaker = Soak(app, seed)
        warm, warm_up = None, min(events, max(WARM_UP, events * 2 // 5))
        for n in range(events):
            what = soaker.step()
            soaker.log.append(what)
            time.sleep(EVENT_GAP)
            if app.proc.poll() is not None:
                raise AssertionError(f"the process ended with status {app.proc.returncode} "
                                     f"after event {n}: {what}")
            if (n + 1) % CATCH_UP == 0:
                settle(app, pid, 0.25)
            if n + 1 == warm_up:
                soaker.release_all()
                settle(app, pid)
                warm = resident_kib(pid)
        soaker.release_all()
        settle(app, pid)
        end = resident_kib(pid)
        app.close_request()
        status = app.wait_exit()
        app.out.thread.join(10)
        app.err.thread.join(10)
        if status != 0:
            raise AssertionError(f"status {status} after the close request, "
                                 f"stderr {app.err.get()[-2000:]!r}")
        oracle = Oracle(binary, workdir)
        tally = {}
        check_stdout(oracle, app.out.get(), tally)
        check_stderr(oracle, app.err.get(), tally)
        print(f"resident size {warm} KiB after {warm_up} events, {end} KiB at "
              f"the end; echo: {', '.join(f'{v} {k}' for k, v in sorted(tally.items()))}")
        # A sanitized build's resident size is mostly the sanitizer's own bookkeeping, which
        # grows with every allocation; LeakSanitizer checks what the program kept at exit.
        if not sanitized and end > warm * GROWTH:
            raise AssertionError(f"resident size grew from {warm} to {end} KiB")
        if events >= 1000 and not tally.get("dumps with rows"):
            raise AssertionError("no dump of the data file happened")
    except AssertionError:
        if soaker is not None:
            print("last events:\n  " + "\n  ".join(soaker.log[-25:]))
        raise
    finally:
        app.finish()
        remove()
        server.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("binary")
    parser.add_argument("--events", type=int, default=2500)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--sanitized", action="store_true",
                        help="a sanitizer build: no check of the resident size")
    options = parser.parse_args()
    h.WINE = options.wine
    seed = options.seed if options.seed is not None else random.SystemRandom().randrange(1 << 31)
    print(f"seed {seed}, {options.events} events", flush=True)
    checks = h.Checks()
    checks.run(f"{options.events} random events (seed {seed})", soak,
               os.path.abspath(options.binary), options.events, seed, options.sanitized)
    if checks.failed:
        print(f"failing seed: {seed} (rerun with --events {options.events} --seed {seed})")
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
