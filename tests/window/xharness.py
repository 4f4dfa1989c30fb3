"""Drives byteowl's window from outside: a display, the process with its echo, the window found
by its title, real pointer and key input through XTEST (xdotool), the close request as the
window manager would send it, and PNG files read back without any imaging library.

Every wait polls for a condition with a generous time-out, so that a slow (sanitized) build
only takes longer and never fails for timing alone.
"""
import os
import pty
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import tty
import zlib

from Xlib import X, Xatom, display as xdisplay, error as xerror, protocol
from Xlib.ext import res

TITLE = "byteowl - morrowkit"
WINE_LOADER = "/usr/lib/wine/wine64"
WAIT = 60.0            # seconds for anything the window should do
CLICK_GAP = 0.6        # two presses closer than this would make a double click


# Set by parse_args: the binary is a Windows program, run by Wine.
WINE = False


def parse_args(argv):
    """[--wine] BINARY: the absolute path of the binary under test."""
    global WINE
    args = list(argv[1:])
    if args and args[0] == "--wine":
        WINE = True
        args.pop(0)
    if len(args) != 1:
        raise SystemExit(f"usage: {os.path.basename(argv[0])} [--wine] BINARY")
    return os.path.abspath(args[0])


def command(binary, args):
    return [WINE_LOADER, binary, *args] if WINE else [binary, *args]


def program_path(path):
    """An absolute path as the program under test spells it: Wine maps the Unix root to Z:."""
    return "Z:" + path.replace("/", "\\") if WINE else path


def linux_only(reason):
    """None where the check applies; otherwise why it is left out under Wine."""
    return reason if WINE else None


class PrivateServer:
    """A display for the tests: the caller's when it answers, otherwise an own Xvfb."""

    def __init__(self):
        self.process = None
        if os.environ.get("DISPLAY") and self._answers(os.environ["DISPLAY"]):
            self.name = os.environ["DISPLAY"]
            return
        number = next(n for n in range(150, 250)
                      if not os.path.exists(f"/tmp/.X{n}-lock")
                      and not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        self.name = f":{number}"
        self.process = subprocess.Popen(
            ["Xvfb", self.name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self._answers(self.name), 20.0, "Xvfb to start")

    @staticmethod
    def _answers(name):
        try:
            xdisplay.Display(name).close()
            return True
        except Exception:
            return False

    def stop(self):
        if self.process is not None:
            self.process.terminate()
            self.process.wait()


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.02)


class Stream:
    """Collects one pipe of the process on a thread of its own."""

    def __init__(self, fd):
        self.data = b""
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, args=(fd,), daemon=True)
        self.thread.start()

    def _read(self, fd):
        while True:
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # a terminal whose other side was closed
                chunk = b""
            if not chunk:
                return
            with self.lock:
                self.data += chunk

    def get(self):
        with self.lock:
            return self.data


class App:
    """One byteowl process with a window on the test display."""

    def __init__(self, binary, server, args=(), env=None, cwd=None, terminal=False):
        """With terminal, standard output is a raw terminal instead of a pipe."""
        self.server = server
        self.x = xdisplay.Display(server.name)
        environment = dict(os.environ)
        environment["DISPLAY"] = server.name
        environment["LC_ALL"] = "C"
        for key in [k for k in environment if k.startswith("WRENFOLD_")]:
            environment.pop(key)
        if WINE:
            environment["WINEDEBUG"] = "-all"
        environment.update(env or {})
        # Under Wine the process id does not name the X client reliably, so the window is
        # the titled one that did not exist before this start.
        self.before = set() if not WINE else {w.id for w in titled_windows(self.x)}
        if terminal:
            out_fd, child_out = raw_terminal()
        else:
            out_fd, child_out = os.pipe()
        self.proc = subprocess.Popen(command(binary, args), cwd=cwd, env=environment,
                                     stdin=subprocess.DEVNULL, stdout=child_out,
                                     stderr=subprocess.PIPE)
        os.close(child_out)
        self.out_fd = out_fd
        self.out = Stream(out_fd)
        self.err = Stream(self.proc.stderr.fileno())
        self.last_click = 0.0
        self.window = None

    def wait_window(self):
        """The process's own window, once it is mapped."""
        def mapped():
            if WINE:
                candidates = [w for w in titled_windows(self.x) if w.id not in self.before
                              and not owned_elsewhere(self.x, w, self.proc.pid)]
            else:
                candidates = find_windows(self.x, self.proc.pid)
            for w in candidates:
                try:
                    if w.get_attributes().map_state == X.IsViewable:
                        return w
                except xerror.BadWindow:
                    continue
            return None
        self.window = wait_for(mapped, WAIT, "the window to be mapped")
        return self.window

    def wait_stdout(self, length, what):
        return wait_for(lambda: len(self.out.get()) >= length, WAIT, what)

    def wait_stderr(self, length, what):
        return wait_for(lambda: len(self.err.get()) >= length, WAIT, what)

    def focus(self):
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.x.sync()

    def move(self, x, y):
        """Puts the pointer at window coordinates; done when the server has moved it."""
        self.window.warp_pointer(x, y)
        self.x.sync()

    def click(self, x, y, button=1):
        """A real press and release at window coordinates."""
        self.press(x, y, button)
        self.release(button)

    def press(self, x, y, button):
        gap = self.last_click + CLICK_GAP - time.monotonic()
        if gap > 0:
            time.sleep(gap)
        self.move(x, y)
        xdotool("mousedown", str(button))
        self.last_click = time.monotonic()

    def release(self, button):
        xdotool("mouseup", str(button))

    def wheel(self, x, y, button):
        """One wheel notch at window coordinates: button 4 up, 5 down."""
        self.move(x, y)
        xdotool("click", str(button))

    def type(self, text):
        xdotool("type", "--delay", "30", "--", text)

    def key(self, *names):
        xdotool("key", "--delay", "10", *names)

    def move_window(self, x, y):
        """Moves the top-level window to screen coordinates, as a window manager could."""
        xdotool("windowmove", str(self.window.id), str(x), str(y))
        self.x.sync()

    def capture(self):
        """The window's pixels as the server has them now; the window must lie on the screen."""
        g = self.window.get_geometry()
        reply = self.window.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
        return Pixels(g.width, g.height, reply.data)

    def alive(self):
        return self.proc.poll() is None

    def close_request(self):
        """WM_DELETE_WINDOW in a WM_PROTOCOLS client message, as a window manager sends it."""
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=self.window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        self.window.send_event(event, event_mask=0)
        self.x.sync()

    def wait_exit(self, timeout=WAIT):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("the process did not end")

    def finish(self):
        """Ends the process if a failed check left it running, and releases the display."""
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.out.thread.join(5)
        self.err.thread.join(5)
        if not self.out.thread.is_alive():
            os.close(self.out_fd)
        if self.err.thread.is_alive():
            STILL_READ.append(self.proc)
        self.x.close()


def raw_terminal():
    """A terminal pair without line-end translation: (our side, the child's side)."""
    ours, theirs = pty.openpty()
    tty.setraw(theirs)
    return ours, theirs


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, stdout=subprocess.DEVNULL)


def titled_windows(x):
    """Top-level windows titled exactly like the application's window; the exact title also
    leaves out the small helper windows Wine gives every process."""
    found = []
    for w in x.screen().root.query_tree().children:
        try:
            name = w.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
        except xerror.BadWindow:
            continue
        if name is not None and name.value in (TITLE.encode(), TITLE):
            found.append(w)
    return found


def owned_elsewhere(x, window, pid):
    """Whether the window's _NET_WM_PID names a process outside the tree of `pid`: tests of
    the Windows build running at the same time may give their windows the same title."""
    try:
        prop = window.get_full_property(x.intern_atom("_NET_WM_PID"), X.AnyPropertyType)
    except xerror.BadWindow:
        return True
    if prop is None or not prop.value:
        return False
    owner = int(prop.value[0])
    while owner > 1:
        if owner == pid:
            return False
        try:
            with open(f"/proc/{owner}/stat") as f:
                owner = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            return True
    return True


def find_windows(x, pid):
    """The titled windows created by the process `pid` as the server knows its clients (the
    X-Resource extension)."""
    found = []
    for w in titled_windows(x):
        try:
            owner = x.res_query_client_ids([{"client": w.id, "mask": res.LocalClientPIDMask}])
        except xerror.BadWindow:
            continue
        if any(pid in i.value for i in owner.ids):
            found.append(w)
    return found


def window_geometry(window):
    g = window.get_geometry()
    return g.x, g.y, g.width, g.height


def without_display(binary, args):
    """The command that runs the Windows program with DISPLAY removed from its own environment
    only: Wine keeps its display connection, so its windows still appear."""
    line = " ".join([program_path(binary), *args])
    return [WINE_LOADER, "cmd", "/c", f"set DISPLAY=& {line}"]


def console(binary, args, cwd=None, terminal=False):
    """What the console front end prints for the same arguments: (stdout, stderr, status).
    With terminal, standard output is a raw terminal, as for App."""
    environment = {k: v for k, v in os.environ.items()
                   if k != "DISPLAY" and not k.startswith("WRENFOLD_")}
    environment["LC_ALL"] = "C"
    if WINE:
        environment["WINEDEBUG"] = "-all"
        return console_until_exit(command(binary, args), cwd, environment)
    if not terminal:
        proc = subprocess.run([binary, *args], cwd=cwd, env=environment, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=120)
        return proc.stdout, proc.stderr, proc.returncode
    ours, theirs = raw_terminal()
    proc = subprocess.Popen([binary, *args], cwd=cwd, env=environment, stdout=theirs,
                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    os.close(theirs)
    out = Stream(ours)
    err = proc.stderr.read()
    status = proc.wait(timeout=120)
    out.thread.join(10)
    os.close(ours)
    return out.get(), err, status


# Processes whose pipes a reader still reads: kept so that collecting them cannot close a
# descriptor under that reader, which could then read from whatever reuses the number.
STILL_READ = []


def console_until_exit(argv, cwd, environment):
    """Like console on pipes, but done when the process has ended: Wine's helper processes
    may hold the pipes open long after, so their end of file proves nothing."""
    proc = subprocess.Popen(argv, cwd=cwd, env=environment, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = Stream(proc.stdout.fileno())
    err = Stream(proc.stderr.fileno())
    try:
        status = proc.wait(timeout=120)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        raise AssertionError(f"{argv[1:]} did not end")
    # What the program wrote is in the pipes once it has ended; a short wait lets the
    # readers take it even when the pipes stay open.
    out.thread.join(2)
    err.thread.join(2)
    if out.thread.is_alive() or err.thread.is_alive():
        STILL_READ.append(proc)
    return out.get(), err.get(), status


class Png:
    """An 8-bit RGB PNG, checked chunk by chunk and unfiltered into rows of (r, g, b)."""

    def __init__(self, data):
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise AssertionError("no PNG signature")
        at, chunks = 8, []
        while at < len(data):
            length, kind = struct.unpack(">I4s", data[at:at + 8])
            body = data[at + 8:at + 8 + length]
            crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
            if zlib.crc32(kind + body) != crc:
                raise AssertionError(f"bad CRC in chunk {kind!r}")
            chunks.append((kind, body))
            at += 12 + length
        if chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND":
            raise AssertionError("chunks out of order")
        self.width, self.height, depth, colour, _, _, interlace = \
            struct.unpack(">IIBBBBB", chunks[0][1])
        if (depth, colour, interlace) != (8, 2, 0):
            raise AssertionError("not 8-bit RGB without interlacing")
        raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
        stride = self.width * 3
        if len(raw) != self.height * (stride + 1):
            raise AssertionError("image data of the wrong size")
        self.rows = []
        previous = bytearray(stride)
        for y in range(self.height):
            line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
            row = unfilter(line[0], bytearray(line[1:]), previous)
            self.rows.append(bytes(row))
            previous = row

    def pixel(self, x, y):
        row = self.rows[y]
        return tuple(row[3 * x:3 * x + 3])

    def colours(self, x0, y0, x1, y1):
        return {self.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)}


class Pixels:
    """A window's pixels read back from a 24-bit TrueColor server: 32 bits a pixel, blue in
    the lowest byte."""

    def __init__(self, width, height, data):
        self.width, self.height = width, height
        stride = len(data) // height
        self.rows = [bytes(data[y * stride:y * stride + 4 * width]) for y in range(height)]

    def pixel(self, x, y):
        b, g, r = self.rows[y][4 * x:4 * x + 3]
        return r, g, b

    def near(self, x0, y0, x1, y1, colour, distance=40):
        """How many points of the box have a colour within `distance` of `colour` in every
        channel."""
        return sum(1 for y in range(y0, y1) for x in range(x0, x1)
                   if max(abs(a - b) for a, b in zip(self.pixel(x, y), colour)) <= distance)

    def ink(self, x0, y0, x1, y1, background, distance=60):
        """The points of the box (right and bottom edges excluded) whose colour lies further
        than `distance` from the background in some channel."""
        found = set()
        for y in range(y0, y1):
            for x in range(x0, x1):
                p = self.pixel(x, y)
                if max(abs(a - b) for a, b in zip(p, background)) > distance:
                    found.add((x, y))
        return found


def unfilter(kind, row, previous):
    for i in range(len(row)):
        left = row[i - 3] if i >= 3 else 0
        up = previous[i]
        corner = previous[i - 3] if i >= 3 else 0
        if kind == 1:
            row[i] = (row[i] + left) & 0xFF
        elif kind == 2:
            row[i] = (row[i] + up) & 0xFF
        elif kind == 3:
            row[i] = (row[i] + (left + up) // 2) & 0xFF
        elif kind == 4:
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
            row[i] = (row[i] + predictor) & 0xFF
        elif kind != 0:
            raise AssertionError(f"unknown filter {kind}")
    return row


class Checks:
    """Named checks of one script; prints the closing count line the test runner adds up."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def run(self, name, function, *args):
        start = time.monotonic()
        try:
            function(*args)
            self.passed += 1
            print(f"ok   {name} ({time.monotonic() - start:.1f} s)", flush=True)
        except Exception as e:  # a failed check must not stop the others
            self.failed += 1
            print(f"FAIL {name}: {type(e).__name__}: {e}", flush=True)

    def run_unless(self, reason, name, function, *args):
        """Runs the check where reason is None; otherwise says why it does not apply."""
        if reason is None:
            self.run(name, function, *args)
        else:
            print(f"skip {name}: {reason}", flush=True)

    def finish(self):
        print(f"{self.passed} passed, {self.failed} failed", flush=True)
        return 1 if self.failed else 0


def scratch_dir():
    path = tempfile.mkdtemp(prefix="byteowl-window-")
    return path, lambda: shutil.rmtree(path, ignore_errors=True)
