#!/usr/bin/env python3
"""The window's frame after it was covered by another X client, moved off the screen and back,
or covered before its first frame, in every render mode: once it is in view again, it must be
pixel for pixel what the immediate mode draws for the same state.

The X server keeps no pixels of a window where it cannot be seen, so this is a test of the
native build; under Wine the window's contents come back from Wine's own copy.

usage: window_retained.py BINARY
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xharness as h  # noqa: E402
from Xlib import X  # noqa: E402

MODES = ("immediate", "dirty", "retained", "prerender")
FILE_ENTRY = (440, 28)
WINDOW_AT = (20, 20)
WINDOW_SIZE = (760, 560)
VIEW_AND_BELOW = (0, 230, 760, 330)  # the view, the summary line and the margin under them
COVER_PIXEL = 0xFF00FF
SETTLE = 10.0


class Cover:
    """A window of another client, above the application's, at screen coordinates."""

    def __init__(self, server, x, y, width, height, display=None):
        self.x = display or h.xdisplay.Display(server.name)
        self.own = display is None
        screen = self.x.screen()
        self.window = screen.root.create_window(
            x, y, width, height, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
            background_pixel=COVER_PIXEL, override_redirect=True)
        self.window.map()
        self.x.sync()

    def remove(self):
        self.window.destroy()
        self.x.sync()
        if self.own:
            self.x.close()


def covering(server, box):
    x, y, width, height = box
    return Cover(server, WINDOW_AT[0] + x, WINDOW_AT[1] + y, width, height)


def settled_capture(app, what):
    """The window's pixels once two captures in a row agree."""
    deadline = time.monotonic() + SETTLE
    previous = None
    while True:
        pixels = app.capture()
        if previous is not None and pixels.rows == previous.rows:
            return pixels
        previous = pixels
        if time.monotonic() > deadline:
            raise AssertionError(f"{what}: the window kept changing")
        time.sleep(0.1)


class Run:
    """One byteowl window in one render mode."""

    def __init__(self, binary, server, workdir, mode, theme):
        self.binary, self.server, self.workdir = binary, server, workdir
        self.mode = mode
        args = ("--render-mode", mode) + (("--theme", theme) if theme else ())
        self.app = h.App(binary, server, args=args, cwd=workdir)
        self.echo = 0

    def console(self, *args):
        out, err, _ = h.console(self.binary, list(args), cwd=self.workdir)
        return out + err

    def wait_echo(self, want):
        """Waits for this much more echo on both streams and compares it."""
        app = self.app
        got = lambda: app.out.get() + app.err.get()  # noqa: E731
        h.wait_for(lambda: len(got()) >= self.echo + len(want), h.WAIT, "the echo")
        if got()[self.echo:] != want:
            raise AssertionError(f"echo {got()[self.echo:][-200:]!r}, want {want[-200:]!r}")
        self.echo += len(want)

    def launched(self):
        self.app.wait_window()
        self.app.focus()
        self.wait_echo(self.console("--no-color", "example.bin") +
                       b"example dump of 30 fixed bytes\n")

    def type_file(self):
        self.app.click(*FILE_ENTRY)
        self.app.type("data.bin")

    def dump(self):
        self.app.key("Return")
        self.wait_echo(self.console("--no-color", "-n", "4096", "data.bin"))


def reference(binary, server, workdir, theme):
    """The launch and the dump of data.bin as the immediate mode draws them, never covered."""
    run = Run(binary, server, workdir, "immediate", theme)
    try:
        run.launched()
        launch = settled_capture(run.app, "the immediate launch")
        run.type_file()
        run.dump()
        return {"launch": launch, "dumped": settled_capture(run.app, "the immediate dump")}
    finally:
        run.app.finish()


def compare(got, want, what):
    if got.rows == want.rows:
        return
    differ = sum(1 for y in range(want.height) for x in range(want.width)
                 if got.pixel(x, y) != want.pixel(x, y))
    raise AssertionError(f"{what}: {differ} pixels differ from the immediate mode's frame")


def dumped_while_covered(start, server):
    run = start()
    run.launched()
    run.type_file()
    cover = covering(server, VIEW_AND_BELOW)
    try:
        run.dump()
    finally:
        cover.remove()
    return run, "dumped"


def dumped_off_screen(start, server):
    run = start()
    run.launched()
    run.type_file()
    root = run.app.x.screen().root.get_geometry()
    run.app.move_window(root.width - 60, WINDOW_AT[1])
    run.dump()
    run.app.move_window(*WINDOW_AT)
    return run, "dumped"


def first_frame_covered(start, server):
    """The application's map request goes to this test, standing in for a window manager: it
    maps the window and covers it in one grab of the server, so that the first frame is drawn
    and captured while the window cannot be seen."""
    wm = h.xdisplay.Display(server.name)
    root = wm.screen().root
    cover = None
    try:
        root.change_attributes(event_mask=X.SubstructureRedirectMask)
        wm.sync()
        run = start()
        deadline = time.monotonic() + h.WAIT
        window = None
        while window is None:
            if time.monotonic() > deadline:
                raise AssertionError("no map request from the application")
            while wm.pending_events():
                event = wm.next_event()
                if event.type == X.MapRequest:
                    window = event.window
            time.sleep(0.01)
        wm.grab_server()
        window.map()
        cover = Cover(server, *WINDOW_AT, *WINDOW_SIZE, display=wm)
        wm.ungrab_server()
        root.change_attributes(event_mask=0)
        wm.sync()
        run.launched()
        # The scene's pixmap appears with the first capture; the immediate mode has none.
        if run.mode != "immediate":
            h.wait_for(lambda: run.app.x.res_query_client_pixmap_bytes(window.id).bytes >=
                       WINDOW_SIZE[0] * WINDOW_SIZE[1] * 4, h.WAIT, "the first capture")
        time.sleep(0.5)
    finally:
        if cover is not None:
            cover.remove()
        wm.close()
    return run, "launch"


SCENARIOS = (
    ("the dump changed under another window", dumped_while_covered),
    ("the dump changed off the screen", dumped_off_screen),
    ("covered before the first frame", first_frame_covered),
)


def check(binary, server, workdir, mode, theme, scenario, want):
    runs = []

    def start():
        runs.append(Run(binary, server, workdir, mode, theme))
        return runs[-1]
    try:
        run, state = scenario(start, server)
        compare(settled_capture(run.app, "the uncovered window"), want[state], "the frame")
    finally:
        for run in runs:
            run.app.finish()


def main():
    binary = h.parse_args(sys.argv)
    if h.WINE:
        raise SystemExit("window_retained.py tests the native build only")
    checks = h.Checks()
    server = h.PrivateServer()
    workdir, remove = h.scratch_dir()
    with open(os.path.join(workdir, "example.bin"), "wb") as f:
        f.write(bytes.fromhex("48656c6c6f2c20576f726c642100" "0102fffe"
                              "6162636465666768696a" "0000"))
    with open(os.path.join(workdir, "data.bin"), "wb") as f:
        f.write(bytes(range(256)) * 20 + b"a printable run at the end")
    try:
        # Plain drawing, and a theme's cards, which blend with what they read back of the window.
        for theme in (None, "nord"):
            want = reference(binary, server, workdir, theme)
            for mode in MODES:
                for name, scenario in SCENARIOS:
                    checks.run(f"{mode}{', ' + theme if theme else ''}: {name}", check, binary,
                               server, workdir, mode, theme, scenario, want)
    finally:
        remove()
        server.stop()
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
