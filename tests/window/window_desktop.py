#!/usr/bin/env python3
"""How the window meets the desktop. On Linux: its class, process and machine, read with xprop
as a window manager reads them. On Windows, under Wine: the console it was started with, which
it gives back when no other process shares it (as after a double-click) and keeps when it
shares it with the shell the command was typed in.

usage: window_desktop.py [--wine] BINARY
"""
import os
import re
import socket
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xharness as h  # noqa: E402

LAUNCH_END = b"example dump of 30 fixed bytes"


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def xprop(server, window, *names):
    """The properties as xprop prints them, one "NAME(TYPE) = value" line each."""
    out = subprocess.run(["xprop", "-display", server.name, "-id", str(window.id), *names],
                         check=True, stdout=subprocess.PIPE, text=True).stdout
    return dict(line.split(" = ", 1) for line in out.splitlines() if " = " in line)


def window_properties(binary, server):
    workdir, remove = h.scratch_dir()
    app = h.App(binary, server, cwd=workdir)
    try:
        window = app.wait_window()
        got = xprop(server, window, "WM_CLASS", "_NET_WM_PID", "WM_CLIENT_MACHINE")
        want = {
            "WM_CLASS(STRING)": '"byteowl", "Byteowl"',
            "_NET_WM_PID(CARDINAL)": str(app.proc.pid),
            "WM_CLIENT_MACHINE(STRING)": f'"{socket.gethostname()}"',
        }
        expect(got == want, f"xprop: want {want}, got {got}")
        app.close_request()
        expect(app.wait_exit() == 0, "the close request did not end the run with status 0")
    finally:
        app.finish()
        remove()


def desktop_entry_class(source):
    """The desktop entry names the same class, so the desktop ties the window to its entry."""
    with open(os.path.join(source, "desktop", "byteowl.desktop"), encoding="utf-8") as f:
        entry = f.read()
    expect("\nStartupWMClass=Byteowl\n" in entry, "byteowl.desktop lacks StartupWMClass=Byteowl")


def console_run(binary, server, through_cmd):
    """A window run with standard output on a terminal, which Wine turns into a console: the
    program alone on it, or sharing it with cmd.exe as when typed in a Command Prompt. Returns
    (status, what reached the terminal without Wine's cursor escapes, stderr)."""
    workdir, remove = h.scratch_dir()
    line = [h.program_path(binary), "--screenshot", "shot.png"]
    argv = ([h.WINE_LOADER, "cmd", "/c", " ".join(line)] if through_cmd
            else [h.WINE_LOADER, binary, *line[1:]])
    environment = dict(os.environ, DISPLAY=server.name, WINEDEBUG="-all", LC_ALL="C")
    ours, theirs = h.raw_terminal()
    try:
        proc = subprocess.Popen(argv, cwd=workdir, env=environment, stdin=subprocess.DEVNULL,
                                stdout=theirs, stderr=subprocess.PIPE)
        os.close(theirs)
        out, err = h.Stream(ours), h.Stream(proc.stderr.fileno())
        try:
            status = proc.wait(timeout=h.WAIT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise AssertionError("the run did not end")
        out.thread.join(2)
        err.thread.join(2)
        if out.thread.is_alive() or err.thread.is_alive():
            h.STILL_READ.append(proc)
        else:
            os.close(ours)
        # Wine draws the console on the terminal with cursor escapes and moves over spaces.
        shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", out.get())
        return status, shown, err.get()
    finally:
        remove()


def console_of_its_own(binary, server):
    status, shown, err = console_run(binary, server, through_cmd=False)
    expect(status == 0 and err == b"screenshot written to shot.png\n",
           f"status {status}, stderr {err[-400:]!r}")
    expect(shown.strip() == b"", f"the console was kept: {shown[:300]!r}")


def console_shared_with_cmd(binary, server):
    status, shown, err = console_run(binary, server, through_cmd=True)
    expect(status == 0 and err == b"screenshot written to shot.png\n",
           f"status {status}, stderr {err[-400:]!r}")
    expect(LAUNCH_END.replace(b" ", b"") in shown.replace(b" ", b""),
           f"the echo did not reach the console: {shown[-300:]!r}")


def main():
    binary = h.parse_args(sys.argv)
    source = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    checks = h.Checks()
    server = h.PrivateServer()
    try:
        wine_names = "Wine names the X window after the Windows program itself"
        checks.run_unless(h.linux_only(wine_names),
                          "the window's WM_CLASS, _NET_WM_PID and WM_CLIENT_MACHINE",
                          window_properties, binary, server)
        checks.run("the desktop entry names the window's class", desktop_entry_class, source)
        linux_console = None if h.WINE else "a console is a Windows thing"
        checks.run_unless(linux_console, "a console of its own is given back when the window opens",
                          console_of_its_own, binary, server)
        checks.run_unless(linux_console, "a console shared with cmd.exe keeps the echo",
                          console_shared_with_cmd, binary, server)
    finally:
        server.stop()
    return checks.finish()


if __name__ == "__main__":
    sys.exit(main())
