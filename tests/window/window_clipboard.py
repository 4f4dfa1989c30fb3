#!/usr/bin/env python3
"""Copy and paste between the window and other programs: the text of a drag in an entry or the
view offered as PRIMARY, Ctrl+C offering it as CLIPBOARD, Ctrl+V, Shift+Insert and the middle
button pasting into an entry. What went into an entry is read back from the dump that Return
then runs, compared byte for byte with the console's; what the window offers is read by
another client.

On Linux the other programs are xclip and a client of this script; under Wine a small Windows
program of ours sets and reads the Win32 clipboard.

usage: window_clipboard.py [--wine] BINARY [CLIPBOARD_TOOL]
"""
import os
import subprocess
import sys
import threading
import time

from Xlib import X, display as xdisplay, protocol

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xharness as h  # noqa: E402
import window_interaction as wi  # noqa: E402

# The view's first two display rows on both designs (inset 6 or 14, rows 17 pixels high), and
# an x left of every line's first caret.
VIEW_ROWS = (260, 277)
VIEW_LEFT = 22
VIEW_RIGHT = 735

# Seconds an owner takes to answer, longer than the window waits.
LATE = 2.5

# Set by main under Wine: the Windows program that sets and reads the Win32 clipboard.
TOOL = None


def clipboard_set(text):
    """Makes another program own CLIPBOARD with text (bytes)."""
    if h.WINE:
        env = dict(os.environ, WINEDEBUG="-all")
        subprocess.run([h.WINE_LOADER, TOOL, "set"], input=text, env=env, check=True,
                       stdout=subprocess.DEVNULL, timeout=60)
    else:
        selection_set("clipboard", text)


def clipboard_get():
    """What a paste elsewhere would get from CLIPBOARD now, or None when nobody offers text."""
    if h.WINE:
        env = dict(os.environ, WINEDEBUG="-all")
        proc = h.console_until_exit([h.WINE_LOADER, TOOL, "get"], None, env)
        return proc[0] if proc[2] == 0 else None
    return selection_get("clipboard")


def selection_set(name, text):
    """xclip owns the selection until another client takes it."""
    subprocess.run(["xclip", "-selection", name, "-i"], input=text, check=True, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def selection_get(name, target=None):
    args = ["xclip", "-selection", name, "-o"] + (["-t", target] if target else [])
    proc = subprocess.run(args, capture_output=True, timeout=30)
    return proc.stdout if proc.returncode == 0 else None


def settled_value(read, want, what):
    """Polls read() until it gives want: the window answers between its other events."""
    last = [None]

    def matches():
        last[0] = read()
        return last[0] == want
    try:
        h.wait_for(matches, wi.SETTLE, what)
    except AssertionError:
        raise AssertionError(f"{what}: {last[0]!r}, want {want!r}")


def empty_file_entry(s, old_length=24):
    s.app.click(*wi.FILE_ENTRY)
    s.app.key("End", *["BackSpace"] * old_length)


def dump_of(s, name):
    s.app.key("Return")
    s.expect(*s.console("--no-color", "-n", "4096", name))


def ctrl_v_pastes_clipboard(s):
    clipboard_set(b"example.bin")
    empty_file_entry(s)
    s.app.key("ctrl+v")
    dump_of(s, "example.bin")


def shift_insert_keeps_printable_ascii(s):
    clipboard_set("da\tta\u00e9.b\nin\n".encode())
    empty_file_entry(s)
    s.app.key("shift+Insert")
    dump_of(s, "data.bin")


def paste_replaces_the_selection(s):
    """The entry holds data.bin; a drag selects it all and the paste takes its place."""
    clipboard_set(b"example.bin")
    s.app.press(150, wi.FILE_ENTRY[1], 1)
    s.app.move(730, wi.FILE_ENTRY[1])
    s.app.release(1)
    s.app.key("ctrl+v")
    dump_of(s, "example.bin")


def drag_in_entry_offers_primary_then_ctrl_c_clipboard(s):
    """The entry holds example.bin; another program copied something else last."""
    clipboard_set(b"something else")
    s.app.press(150, wi.FILE_ENTRY[1], 1)
    s.app.move(730, wi.FILE_ENTRY[1])
    s.app.release(1)
    if not h.WINE:
        settled_value(lambda: selection_get("primary"), b"example.bin", "PRIMARY")
    s.app.key("ctrl+c")
    settled_value(clipboard_get, b"example.bin", "CLIPBOARD")


def answers_targets_and_string(s):
    """The window owns CLIPBOARD with example.bin."""
    targets = selection_get("clipboard", "TARGETS")
    if targets is None or set(targets.split()) != {b"TARGETS", b"UTF8_STRING", b"STRING"}:
        raise AssertionError(f"targets {targets!r}")
    for target in ("STRING", "UTF8_STRING"):
        got = selection_get("clipboard", target)
        if got != b"example.bin":
            raise AssertionError(f"{target}: {got!r}")


def middle_click_pastes_primary(s):
    """PRIMARY holds example.bin, offered by the window itself under Wine, by xclip on Linux."""
    if not h.WINE:
        selection_set("primary", b"example.bin")
    empty_file_entry(s)
    s.app.click(*wi.FILE_ENTRY, button=2)
    dump_of(s, "example.bin")


def middle_click_at_the_caret_position(s):
    """The window's own PRIMARY, pasted at the left end of the entry's text."""
    empty_file_entry(s)
    s.app.type("bin.")
    s.app.press(150, wi.FILE_ENTRY[1], 1)
    s.app.move(730, wi.FILE_ENTRY[1])
    s.app.release(1)
    s.app.key("End", *["BackSpace"] * 4)
    s.app.type("example.bin")
    s.app.click(150, wi.FILE_ENTRY[1], button=2)
    dump_of(s, "bin.example.bin")


def view_lines(s):
    out, _ = s.console("--no-color", "example.bin")
    return out.split(b"\n")


def drag_in_view_offers_its_text(s):
    wi.example_button(s)
    lines = view_lines(s)
    want = lines[0] + b"\n" + lines[1]
    s.app.press(VIEW_LEFT, VIEW_ROWS[0], 1)
    s.app.move(VIEW_RIGHT // 2, VIEW_ROWS[0])
    s.app.move(VIEW_RIGHT, VIEW_ROWS[1])
    s.app.release(1)
    if not h.WINE:
        settled_value(lambda: selection_get("primary"), want, "PRIMARY")
    s.app.key("ctrl+c")
    settled_value(clipboard_get, want, "CLIPBOARD")


def another_owner_takes_over(s):
    """After another program copied, the window's paste brings that program's text."""
    clipboard_set(b"data.bin")
    empty_file_entry(s)
    s.app.key("ctrl+v")
    dump_of(s, "data.bin")


class Owner:
    """Another X client owning CLIPBOARD that answers only the targets it is given, each
    after a delay; with no targets it never answers."""

    def __init__(self, server, answers, delay=0.0):
        self.answers = answers  # target name -> bytes
        self.delay = delay
        self.x = xdisplay.Display(server.name)
        self.window = self.x.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.window.set_selection_owner(self.x.intern_atom("CLIPBOARD"), X.CurrentTime)
        self.x.sync()
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stop.is_set():
            if not self.x.pending_events():
                time.sleep(0.02)
                continue
            event = self.x.next_event()
            if event.type != X.SelectionRequest:
                continue
            target = self.x.get_atom_name(event.target)
            if not self.answers:
                continue
            time.sleep(self.delay)
            property_ = X.NONE
            if target in self.answers:
                property_ = event.property
                event.requestor.change_property(property_, event.target, 8, self.answers[target])
            reply = protocol.event.SelectionNotify(
                time=event.time, requestor=event.requestor, selection=event.selection,
                target=event.target, property=property_)
            event.requestor.send_event(reply, event_mask=0)
            self.x.flush()

    def close(self):
        self.stop.set()
        self.thread.join(10)
        self.x.close()


def with_owner(s, answers, delay, action):
    owner = Owner(s.app.server, answers, delay)
    try:
        action()
    finally:
        owner.close()


def silent_owner_does_not_stop_the_window(s):
    """An owner that never answers: the window waits a moment, then takes the keys typed
    meanwhile."""
    def action():
        empty_file_entry(s)
        s.app.key("ctrl+v")
        s.app.type("data.bin")
        dump_of(s, "data.bin")
    with_owner(s, {}, 0.0, action)


def late_answer_is_dropped(s):
    """An answer that comes after the window gave up waiting pastes nothing, then or later."""
    def action():
        empty_file_entry(s)
        s.app.key("ctrl+v")
        time.sleep(LATE + 1.0)  # the answer has come meanwhile
        s.app.type("data.bin")
        dump_of(s, "data.bin")
    with_owner(s, {"UTF8_STRING": b"late", "STRING": b"late"}, LATE, action)


def string_only_owner_is_asked_again(s):
    """An owner that refuses UTF-8 is asked for STRING, ISO 8859-1 text."""
    def action():
        empty_file_entry(s)
        s.app.key("ctrl+v")
        dump_of(s, "data.bin")
    with_owner(s, {"STRING": b"dat\xe9a.bin"}, 0.0, action)


STEPS = [
    ("launch shows the example data", wi.launch_shows_example),
    ("Ctrl+V pastes what another program copied", ctrl_v_pastes_clipboard),
    ("Shift+Insert pastes only printable ASCII", shift_insert_keeps_printable_ascii),
    ("a paste replaces the entry's selection", paste_replaces_the_selection),
    ("a drag in an entry offers PRIMARY, Ctrl+C offers CLIPBOARD",
     drag_in_entry_offers_primary_then_ctrl_c_clipboard),
    ("the middle button pastes PRIMARY into the entry", middle_click_pastes_primary),
    ("the middle button pastes where it is clicked", middle_click_at_the_caret_position),
    ("a drag over two lines of the view offers them", drag_in_view_offers_its_text),
    ("another program's later copy is what Ctrl+V pastes", another_owner_takes_over),
]

LINUX_STEPS = [
    ("CLIPBOARD answers TARGETS, STRING and UTF8_STRING", answers_targets_and_string),
    ("an owner that never answers holds the window only for a moment",
     silent_owner_does_not_stop_the_window),
    ("an answer after the wait pastes nothing", late_answer_is_dropped),
    ("an owner without UTF-8 is asked for STRING", string_only_owner_is_asked_again),
]


def main():
    global TOOL
    argv = list(sys.argv)
    if len(argv) >= 3 and argv[-2] != "--wine" and argv[-1].endswith(".exe"):
        TOOL = os.path.abspath(argv.pop())
    binary = h.parse_args(argv)
    if h.WINE and TOOL is None:
        raise SystemExit("the Windows build needs the clipboard program")
    checks = h.Checks()
    server = h.PrivateServer()
    workdir, remove = h.scratch_dir()
    wi.prepare_files(workdir)
    try:
        session = wi.Session(binary, server, workdir)
        try:
            for name, step in STEPS[:5]:
                checks.run(name, step, session)
            for name, step in LINUX_STEPS[:1]:
                checks.run_unless(h.linux_only("xclip reads X selections"), name, step, session)
            for name, step in STEPS[5:]:
                checks.run(name, step, session)
            for name, step in LINUX_STEPS[1:]:
                checks.run_unless(h.linux_only("the other owner is an X client"), name, step,
                                  session)
            checks.run("the close request ends the program with status 0",
                       wi.close_request_ends_with_0, session)
        finally:
            session.app.finish()
    finally:
        remove()
        server.stop()
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
