#!/usr/bin/env python3
"""The window driven like a user: clicks at the widgets' places, typed text, Return, the close
request. What the window did is read back from its echo, which must be byte for byte what the
console front end prints for the same request.

usage: window_interaction.py [--wine] BINARY
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xharness as h  # noqa: E402

# Points inside the widgets, in window coordinates.
FILE_ENTRY = (440, 28)
BYTES_ENTRY = (440, 68)
OFFSET_ENTRY = (440, 108)
WIDTH_ENTRY = (440, 148)
DUMP_BUTTON = (90, 189)
SELFTEST_BUTTON = (240, 189)
MOCK_BUTTON = (415, 189)
NO_COLOUR_BOX = (560, 189)

# Boxes as (left, top, right, bottom), right and bottom edges included.
ENTRY_BOXES = {"file": (145, 12, 740, 44), "bytes": (145, 52, 740, 84),
               "offset": (145, 92, 740, 124), "width": (145, 132, 740, 164)}
SUMMARY_BOX = (20, 520, 740, 542)
VIEW_BOX = (20, 242, 740, 512)
VIEW = (380, 380)
BUTTON_BOXES = {"dump": (20, 172, 160, 206), "selftest": (170, 172, 310, 206),
                "example": (320, 172, 510, 206)}
FOCUS_OUTLINE = (60, 120, 200)
FOCUS_MARK = (60, 60, 60)  # the buttons' border colour without a theme
SETTLE = 5.0  # seconds for a redraw to reach the screen after its action's echo

EXAMPLE_BYTES = bytes.fromhex(
    "48656c6c6f2c20576f726c642100 0102fffe 6162636465666768696a 0000".replace(" ", ""))
NO_FILE = b"byteowl: type a file to dump (nothing read)\n"
BAD_NUMBERS = (b"byteowl: GUI bytes must be 0 to 65536 (empty = 4096), offset 0 to 1073741824 "
               b"(empty = 0), width 4 to 64 (empty = 16)\n")


class Session:
    """One window run; each step compares only the echo its own action produced."""

    def __init__(self, binary, server, workdir, terminal=False, args=()):
        self.binary = binary
        self.workdir = workdir
        self.terminal = terminal
        self.app = h.App(binary, server, args=args, cwd=workdir, terminal=terminal)
        self.out_mark = 0
        self.err_mark = 0

    def console(self, *args):
        out, err, _ = h.console(self.binary, list(args), cwd=self.workdir, terminal=self.terminal)
        return out, err

    def expect(self, out, err):
        """Waits for this much more echo and compares it; the marks move on either way."""
        app = self.app
        if err:
            app.wait_stderr(self.err_mark + len(err), "the echo on standard error")
        else:
            app.wait_stdout(self.out_mark + len(out), "the echo on standard output")
        got_out = app.out.get()[self.out_mark:]
        got_err = app.err.get()[self.err_mark:]
        self.out_mark += len(got_out)
        self.err_mark += len(got_err)
        if got_out != out:
            raise AssertionError(f"stdout {got_out[-300:]!r}, want {out[-300:]!r}")
        if got_err != err:
            raise AssertionError(f"stderr {got_err!r}, want {err!r}")

    def replace_text(self, point, text, old_length=16):
        """Clicks an entry, empties it from its end and types the new text."""
        self.app.click(*point)
        self.app.key("End", *["BackSpace"] * old_length)
        if text:
            self.app.type(text)


def prepare_files(workdir):
    for name in ("example.bin", "-dash.bin"):
        with open(os.path.join(workdir, name), "wb") as f:
            f.write(EXAMPLE_BYTES)
    with open(os.path.join(workdir, "data.bin"), "wb") as f:
        f.write(bytes(range(256)) * 20 + b"a printable run at the end")


def launch_shows_example(s):
    out, err = s.console("--no-color", "example.bin")
    s.app.wait_window()
    s.app.focus()
    s.expect(out + b"example dump of 30 fixed bytes\n", err)


def window_geometry(s):
    geometry = h.window_geometry(s.app.window)
    if h.WINE:
        # Wine's X window is only the client area, inside a frame Win32 puts at (20, 20).
        x, y, width, height = geometry
        if (width, height) != (760, 560) or not (20 < x <= 40 and 20 < y <= 70):
            raise AssertionError(f"client area at {geometry}")
    elif geometry != (20, 20, 760, 560):
        raise AssertionError(f"window at {geometry}")


def dump_without_file(s):
    s.app.click(*DUMP_BUTTON)
    s.expect(b"", NO_FILE)


def return_dumps_typed_file(s):
    s.app.click(*FILE_ENTRY)
    s.app.type("  data.bin ")
    s.app.key("Return")
    s.expect(*s.console("--no-color", "-n", "4096", "data.bin"))


def return_in_every_entry(s):
    for point in (BYTES_ENTRY, OFFSET_ENTRY, WIDTH_ENTRY):
        s.app.click(*point)
        s.app.key("Return")
        s.expect(*s.console("--no-color", "-n", "4096", "data.bin"))


def field_values(s):
    cases = [
        (BYTES_ENTRY, "65537", None),
        (BYTES_ENTRY, "-1", None),
        (BYTES_ENTRY, "65536", ("-n", "65536")),
        (BYTES_ENTRY, "xyz", ("-n", "xyz")),
        (BYTES_ENTRY, "100", ("-n", "100")),
        (OFFSET_ENTRY, "1073741825", None),
        (OFFSET_ENTRY, "1073741824", ("-n", "100", "--offset", "1073741824")),
        (OFFSET_ENTRY, "17", ("-n", "100", "--offset", "17")),
        (WIDTH_ENTRY, "3", None),
        (WIDTH_ENTRY, "65", None),
        (WIDTH_ENTRY, "abc", None),
        (WIDTH_ENTRY, "64", ("-n", "100", "--offset", "17", "--width", "64")),
        (WIDTH_ENTRY, "4", ("-n", "100", "--offset", "17", "--width", "4")),
    ]
    for point, text, args in cases:
        s.replace_text(point, text)
        s.app.key("Return")
        if args is None:
            s.expect(b"", BAD_NUMBERS)
        else:
            s.expect(*s.console("--no-color", *args, "data.bin"))
    for point in (BYTES_ENTRY, OFFSET_ENTRY, WIDTH_ENTRY):
        s.replace_text(point, "")


def focus_stays_outside_the_bands(s):
    s.replace_text(BYTES_ENTRY, "3")
    # Right of the file entry's band, between two entries, on a button row gap: no change.
    for point in ((745, 28), (300, 48), (530, 189)):
        s.app.click(*point)
    s.app.type("2")
    s.app.key("Return")
    s.expect(*s.console("--no-color", "-n", "32", "data.bin"))


def focus_at_band_corner(s):
    s.replace_text(FILE_ENTRY, "data.bin")
    s.app.click(*BYTES_ENTRY)
    s.app.click(145, 43)  # the file entry's band includes its left edge and last row
    s.app.key("End")
    s.app.type("x")
    s.app.key("Return")
    s.expect(*s.console("--no-color", "-n", "32", "data.binx"))
    s.app.key("BackSpace")


def keys_follow_focus_not_pointer(s):
    s.app.click(*BYTES_ENTRY)
    s.app.move(*MOCK_BUTTON)
    s.app.type("1")
    s.app.key("Return")
    s.expect(*s.console("--no-color", "-n", "321", "data.bin"))


def drag_selects_and_typing_replaces(s):
    s.replace_text(BYTES_ENTRY, "")
    s.app.press(150, FILE_ENTRY[1], 1)
    s.app.move(730, FILE_ENTRY[1])
    s.app.release(1)
    s.app.type("example.bin")
    s.app.key("Return")
    s.expect(*s.console("--no-color", "-n", "4096", "example.bin"))


def settled(condition, what):
    """Polls the screen until condition() gives a true value for two captures in a row: a
    capture taken during a redraw may show the window half drawn."""
    deadline = time.monotonic() + SETTLE
    previous = None
    while True:
        ok, value, pixels = condition()
        if ok and previous is not None and pixels.rows == previous.rows:
            return value
        previous = pixels if ok else None
        if time.monotonic() > deadline:
            raise AssertionError(f"{what}: {value}")
        time.sleep(0.05)


def outline_counts(pixels):
    """Points of each entry's box in the focus outline's colour."""
    return {name: pixels.near(x0, y0, x1 + 1, y1 + 1, FOCUS_OUTLINE)
            for name, (x0, y0, x1, y1) in ENTRY_BOXES.items()}


def one_focus_outline(s):
    """Every entry has been clicked by now; the last click takes the outline from the rest."""
    s.app.click(*FILE_ENTRY)
    s.app.click(*BYTES_ENTRY)
    s.app.key("Return")
    s.expect(*s.console("--no-color", "-n", "4096", "example.bin"))

    def only_bytes():
        pixels = s.app.capture()
        counts = outline_counts(pixels)
        others = [n for n in ("file", "offset", "width") if counts[n]]
        return counts["bytes"] > 20 and not others, counts, pixels
    settled(only_bytes, "outline points per entry")


def summary_after(s, action):
    """Runs the action, then reads the summary line once it has changed on the screen."""
    x0, y0, x1, y1 = SUMMARY_BOX
    before = s.app.capture()
    action()

    def changed():
        now = s.app.capture()
        drawn = now.rows[y0:y1 + 1] != before.rows[y0:y1 + 1] and summary_ink(now)
        return bool(drawn), now, now
    return settled(changed, "the summary line did not change")


def background(pixels):
    return pixels.pixel(5, SUMMARY_BOX[1] + 10)  # left of the label, never drawn on


def summary_ink(pixels, x0=0, x1=None):
    """The summary band's ink between columns x0 and x1, the whole window width by default."""
    return pixels.ink(x0, SUMMARY_BOX[1], pixels.width if x1 is None else x1,
                      SUMMARY_BOX[3] + 1, background(pixels))


def long_summary_cut_with_dots(s):
    """The refusal of a bad field is a line of 117 bytes, wider than the summary label."""
    def action():
        s.replace_text(BYTES_ENTRY, "-1")
        s.app.key("Return")
        s.expect(b"", BAD_NUMBERS)
    try:
        ink = summary_ink(summary_after(s, action))
    finally:
        s.replace_text(BYTES_ENTRY, "")
    beyond = [p for p in ink if p[0] > SUMMARY_BOX[2]]
    if beyond:
        raise AssertionError(f"{len(beyond)} points drawn right of the label, up to x "
                             f"{max(x for x, _ in beyond)}")
    right = max(x for x, _ in ink)
    # The last columns hold the dots: short marks on the baseline, apart from each other.
    tail = [p for p in ink if p[0] > right - 15]
    rows = {y for _, y in tail}
    columns = sorted({x for x, _ in tail})
    marks = 1 + sum(1 for a, b in zip(columns, columns[1:]) if b > a + 1)
    if max(rows) - min(rows) > 2 or marks < 2:
        raise AssertionError(f"the line does not end in dots: rows {sorted(rows)}, "
                             f"{marks} marks in columns {columns}")
    text = [y for x, y in ink if right - 40 < x <= right - 15]
    if not text or max(text) - min(text) < 5:
        raise AssertionError("no text before the dots")


def missing_file(s):
    s.replace_text(FILE_ENTRY, "no-such-file")
    s.app.key("Return")
    s.expect(*s.console("--no-color", "-n", "4096", "no-such-file"))


def file_field_is_a_file_name(s):
    """Whatever the File field holds is the name of the file to dump, never an option: the
    window passes it after "--"."""
    for name in ("-dash.bin", "--selftest", "--version", "--"):
        s.replace_text(FILE_ENTRY, name)
        s.app.click(*DUMP_BUTTON)
        want = s.console("--no-color", "-n", "4096", "--", name)
        if name == "-dash.bin":
            # The same bytes as example.bin, so the same dump.
            want = s.console("--no-color", "-n", "4096", "example.bin")
            if not want[0] or want[1]:
                raise AssertionError(f"the console did not dump example.bin: {want!r}")
        elif want != (b"", b"byteowl: No such file or directory\n"):
            raise AssertionError(f"the console did not take {name} for a file name: "
                                 f"{want!r}")
        s.expect(*want)
    s.replace_text(FILE_ENTRY, "example.bin")


def hexadecimal_fields(s):
    """Bytes and offset read 0x numbers as hex, within the same limits as decimal ones."""
    cases = [
        (("0x10", "0x4"), ("-n", "16", "--offset", "4")),
        (("0X1A", "0xA"), ("-n", "26", "--offset", "10")),
        (("0x10000", "0x40000000"), ("-n", "65536", "--offset", "1073741824")),
        (("0x10001", ""), None),
        (("", "0x40000001"), None),
    ]
    for (count, offset), args in cases:
        s.replace_text(BYTES_ENTRY, count)
        s.replace_text(OFFSET_ENTRY, offset)
        s.app.key("Return")
        if args is None:
            s.expect(b"", BAD_NUMBERS)
        else:
            s.expect(*s.console("--no-color", *args, "example.bin"))
    s.replace_text(BYTES_ENTRY, "")
    s.replace_text(OFFSET_ENTRY, "")


def focus_marks(pixels):
    """Which buttons show the focus rectangle, three pixels inside their box, and which
    entries the focus outline."""
    marked = [name for name, (x0, y0, x1, _) in BUTTON_BOXES.items()
              if pixels.near(x0 + 12, y0 + 3, x1 - 12, y0 + 4, FOCUS_MARK, 30) > (x1 - x0) - 30]
    outlined = [name for name, count in outline_counts(pixels).items() if count]
    return marked, outlined


def return_goes_to_the_button_clicked_last(s):
    s.app.click(*SELFTEST_BUTTON)
    s.expect(*s.console("--selftest"))
    s.app.click(*MOCK_BUTTON)
    example = s.console("--no-color", "example.bin")
    example = (example[0] + b"example dump of 30 fixed bytes\n", example[1])
    s.expect(*example)
    s.app.key("Return")
    s.expect(*example)

    def only_the_example_button():
        pixels = s.app.capture()
        marked, outlined = focus_marks(pixels)
        return marked == ["example"] and not outlined, (marked, outlined), pixels
    settled(only_the_example_button, "focus marks (buttons, entries)")


def keys_after_a_click_into_the_view(s):
    """Once the view has the focus, keys reach neither the entry clicked before nor Return's
    dump: the read-only view takes none of them."""
    s.app.click(*FILE_ENTRY)
    s.app.key("End")
    s.app.click(*VIEW)
    s.app.key("BackSpace", "BackSpace", "Home", "Return")
    s.app.click(*DUMP_BUTTON)
    s.expect(*s.console("--no-color", "-n", "4096", "example.bin"))

    def only_the_view():
        pixels = s.app.capture()
        marked, outlined = focus_marks(pixels)
        return not marked and not outlined, (marked, outlined), pixels
    s.app.click(*VIEW)
    settled(only_the_view, "focus marks after a click into the view")


def tab_walks_the_focus(s):
    """Tab and Shift+Tab through the entries, the buttons and the check box, in layout order,
    wrapping around."""
    s.app.click(*FILE_ENTRY)
    s.app.key("Tab")
    s.app.type("8")
    s.app.key("Return")
    s.expect(*s.console("--no-color", "-n", "8", "example.bin"))
    s.app.key("Tab", "Tab", "Tab", "Return")  # offset, width, Dump file
    s.expect(*s.console("--no-color", "-n", "8", "example.bin"))
    s.app.key("shift+Tab", "shift+Tab", "shift+Tab", "End", "BackSpace")  # back to the bytes
    s.app.key("Tab", "Tab", "Tab", "Tab", "Tab", "space")  # Show example data
    out, err = s.console("--no-color", "example.bin")
    s.expect(out + b"example dump of 30 fixed bytes\n", err)
    s.app.key("Tab", "Tab", "Return")  # past the check box to the file entry
    s.expect(*s.console("--no-color", "-n", "4096", "example.bin"))
    s.app.key("shift+Tab", "shift+Tab", "space")  # back past the check box to Show example data
    s.expect(out + b"example dump of 30 fixed bytes\n", err)


def text_rows(pixels):
    """The rows of the view's inside, without its frame."""
    x0, y0, x1, y1 = VIEW_BOX
    return [row[4 * (x0 + 8):4 * (x1 - 8)] for row in pixels.rows[y0 + 4:y1 - 4]]


def line_pitch(rows):
    """Distance between the tops of the first two text lines."""
    blank = rows[0]
    tops = [i for i in range(1, len(rows)) if rows[i] != blank and rows[i - 1] == blank]
    if len(tops) < 2:
        raise AssertionError(f"fewer than two text lines in the view: {tops}")
    return tops[1] - tops[0]


def shift_between(before, after):
    """How far `after` shows the rows of `before` moved up, from the first third of `after`;
    None when it does not."""
    length = len(before) // 3
    for shift in range(1, len(before) - length):
        if after[:length] == before[shift:shift + length]:
            return shift
    return None


def wheel_scrolls_the_view(s):
    s.replace_text(FILE_ENTRY, "data.bin", len("example.bin"))
    s.app.key("Return")
    s.expect(*s.console("--no-color", "-n", "4096", "data.bin"))

    def view_settled(what, previous=None):
        def check():
            pixels = s.app.capture()
            rows = text_rows(pixels)
            return previous is None or rows != previous, rows, pixels
        return settled(check, what)
    top = view_settled("the dump in the view")
    pitch = line_pitch(top)
    s.app.wheel(*FILE_ENTRY, 5)  # not over the view: nothing moves
    s.app.wheel(*VIEW, 5)
    down = view_settled("the view after a notch down", top)
    if shift_between(top, down) != 3 * pitch:
        raise AssertionError(f"the text moved by {shift_between(top, down)} pixels, "
                             f"three lines are {3 * pitch}")
    s.app.wheel(*VIEW, 4)
    s.app.wheel(*VIEW, 4)  # at the top already: nothing more to scroll
    back = view_settled("the view after two notches up", down)
    if back != top:
        raise AssertionError("two notches up did not show the beginning again")

    s.replace_text(FILE_ENTRY, "example.bin", len("data.bin"))
    s.app.key("Return")
    s.expect(*s.console("--no-color", "-n", "4096", "example.bin"))
    short = view_settled("the example in the view", top)
    s.app.wheel(*VIEW, 5)
    # Tab moves the focus outline to the bytes entry once the notch before it was handled.
    s.app.key("Tab")

    def bytes_outlined():
        pixels = s.app.capture()
        return outline_counts(pixels)["bytes"] > 20, text_rows(pixels), pixels
    if settled(bytes_outlined, "the focus outline on the bytes entry") != short:
        raise AssertionError("a text that fits the view scrolled")


def selftest_button(s):
    s.app.click(*SELFTEST_BUTTON)
    s.expect(*s.console("--selftest"))


def example_button(s):
    s.app.click(*MOCK_BUTTON)
    out, err = s.console("--no-color", "example.bin")
    s.expect(out + b"example dump of 30 fixed bytes\n", err)


def close_request_ends_with_0(s):
    s.app.close_request()
    status = s.app.wait_exit()
    if status != 0:
        raise AssertionError(f"status {status}, stderr {s.app.err.get()[s.err_mark:][-400:]!r}")
    s.app.out.thread.join(10)
    s.app.err.thread.join(10)
    if s.app.out.get()[s.out_mark:] or s.app.err.get()[s.err_mark:]:
        raise AssertionError("output after the last action")


def check_box_decides_colour(s):
    """On a terminal the dump is coloured unless the box is ticked. Before any entry was
    clicked, keys reach the check box: space ticks it again after a click unticked it."""
    s.app.click(*NO_COLOUR_BOX)
    s.app.key("space")
    s.app.press(*NO_COLOUR_BOX, 3)  # only the primary button presses or toggles it
    s.app.release(3)
    s.app.click(*FILE_ENTRY)
    s.app.type("example.bin")
    s.app.key("Return")
    plain = s.console("--no-color", "-n", "4096", "example.bin")
    s.expect(*plain)
    s.app.click(*NO_COLOUR_BOX)
    s.app.click(*FILE_ENTRY)
    s.app.key("Return")
    coloured = s.console("-n", "4096", "example.bin")
    if coloured == plain:
        raise AssertionError("the console prints no colour on a terminal")
    s.expect(*coloured)


STEPS = [
    ("launch shows the example data", launch_shows_example),
    ("the window is 760 x 560 at (20, 20)", window_geometry),
    ("Dump file with an empty file entry", dump_without_file),
    ("Return in the file entry dumps the trimmed file name", return_dumps_typed_file),
    ("Return in every entry runs the dump", return_in_every_entry),
    ("bytes, offset and width limits", field_values),
    ("presses outside the entry bands keep the focus", focus_stays_outside_the_bands),
    ("a press at the band's corner focuses the file entry", focus_at_band_corner),
    ("keys go to the focused entry wherever the pointer is", keys_follow_focus_not_pointer),
    ("a drag selects and typing replaces the selection", drag_selects_and_typing_replaces),
    ("only the entry that takes the keys shows the focus outline", one_focus_outline),
    ("a summary wider than its label ends in dots inside it", long_summary_cut_with_dots),
    ("a file that cannot be opened", missing_file),
    ("the File field is a file name, never an option", file_field_is_a_file_name),
    ("hexadecimal bytes and offset", hexadecimal_fields),
    ("Return goes to the button clicked last, the only one with a focus mark",
     return_goes_to_the_button_clicked_last),
    ("keys after a click into the view reach no entry", keys_after_a_click_into_the_view),
    ("Tab and Shift+Tab walk the focus in layout order", tab_walks_the_focus),
    ("the wheel scrolls the view three lines a notch, within the text", wheel_scrolls_the_view),
    ("Run selftest", selftest_button),
    ("Show example data", example_button),
    ("the close request ends the program with status 0", close_request_ends_with_0),
]


def themed_launch(s):
    s.app.wait_window()
    s.app.wait_stdout(1, "the launch echo")
    h.wait_for(lambda: s.app.out.get().endswith(b"example dump of 30 fixed bytes\n"),
               h.WAIT, "the end of the launch echo")
    s.out_mark = len(s.app.out.get())


def redraw_partly_off_screen(s):
    """A themed window draws cards over what it reads back of itself; off the screen there is
    nothing to read, and the server refuses the request."""
    root = s.app.x.screen().root.get_geometry()
    s.app.move_window(root.width - 300, 100)
    time.sleep(1.0)  # the exposure of the moved window is redrawn meanwhile
    s.app.click(*DUMP_BUTTON)
    s.expect(b"", NO_FILE)
    s.app.move_window(20, 20)
    s.app.click(*DUMP_BUTTON)
    s.expect(b"", NO_FILE)
    if not s.app.alive():
        raise AssertionError(f"the window ended: {s.app.err.get()[-400:]!r}")


THEMED_STEPS = [
    ("a themed window starts", themed_launch),
    ("a themed window partly off the screen keeps running and redrawing",
     redraw_partly_off_screen),
    ("the close request ends the themed run with status 0", close_request_ends_with_0),
]


# A second run with standard output on a terminal, where colour depends on the check box.
TERMINAL_STEPS = [
    ("on a terminal the launch shows the example data", launch_shows_example),
    ("the No colour box decides the colour of the dump", check_box_decides_colour),
    ("the close request ends the terminal run with status 0", close_request_ends_with_0),
]


def main():
    binary = h.parse_args(sys.argv)
    checks = h.Checks()
    server = h.PrivateServer()
    workdir, remove = h.scratch_dir()
    prepare_files(workdir)
    terminal_reason = h.linux_only("Wine's console rewrites what a program writes to a "
                                   "terminal, so its bytes cannot match")
    try:
        runs = ((False, STEPS, ()), (True, TERMINAL_STEPS, ()),
                (False, THEMED_STEPS, ("--theme", "nord")))
        for terminal, steps, args in runs:
            if terminal and terminal_reason:
                for name, _ in steps:
                    checks.run_unless(terminal_reason, name, None)
                continue
            session = Session(binary, server, workdir, terminal, args)
            try:
                for name, step in steps:
                    checks.run(name, step, session)
            finally:
                session.app.finish()
    finally:
        remove()
        server.stop()
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
