#!/usr/bin/env python3
"""Runs the kvarc binary through one table of command lines: exit status, standard output and
standard error, with UTF-8 names passed on the command line (on Windows they reach the program
through its code page manifest).

usage: binary_cases.py VERSION KVARC [RUNNER ...]   (RUNNER: e.g. wine64 for kvarc.exe)

Ends with the usual "N passed, N failed" line.
"""
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

version, binary, runner = sys.argv[1], sys.argv[2], sys.argv[3:]
TOP = "trée ☃"
FILES = {
    "ünï.txt": b"text, line one\nline two\n" * 200,
    "-dash": b"a file whose name begins with a dash\n",
    "sub/empty": b"",
    "sub/bytes.bin": bytes(range(256)) * 300,
}

# (arguments, status, text standard output must contain, text standard error must contain);
# None: that stream must be empty. In order: later cases use what earlier ones made.
CASES = [
    (["--version"], 0, f"kvarc {version}\n", None),
    (["--help"], 0, "kvarc -c [-0..-9] [-e E] [-y] SRC ARCHIVE", None),
    ([], 2, None, "kvarc: "),
    (["-c", "-1", "-e", "9", TOP, "x.kvarc"], 2, None, "kvarc: -e takes a parity level from 0 to 7"),
    (["-c", "-1", "-e", "8", TOP, "x.kvarc"], 2, None, "kvarc: -e takes a parity level from 0 to 7"),
    (["-c", "-1", "-e", "7", "-y", TOP, "e7.kvarc"], 0, None, None),
    (["-l", "e7.kvarc"], 0, " -1 e7 ", None),
    (["-q", "a.kvarc"], 2, None, "kvarc: unknown command -q"),
    (["-c", "-6", "-e", "4", "-y", TOP, "a.kvarc"], 0, None, None),
    (["-c", "-6", "-e", "4", TOP, "a.kvarc"], 1, None, "kvarc: a.kvarc: exists (use -y to overwrite)\n"),
    (["-c", "-6", "-e", "4", "-y", TOP], 2, None, "kvarc: missing operand"),
    (["-d", "-y", "a.kvarc"], 2, None, "kvarc: missing operand"),
    (["-l", "a.kvarc"], 0, f" {TOP}/ünï.txt\n", None),
    (["-t", "a.kvarc"], 0, None, None),
    (["-d", "-y", "a.kvarc", "out"], 0, None, None),
    (["-d", "a.kvarc", "out"], 1, None, "exists (use -y to overwrite)"),
    (["-t", "missing.kvarc"], 1, None, "kvarc: missing.kvarc: "),
    (["-t", f"{TOP}/ünï.txt"], 1, None, "not a kvarc archive"),
]


# Cases that each make their own files in a folder of their own, the folder the run starts in.
# A row: what it shows; where it runs ("both"; "native" where Wine has no such thing; "root":
# native, as root); the setup (given the folder, returns the arguments, or the arguments and
# the folder to start in); the exit status; texts standard error must contain (a pair: the
# native text and the text under Wine, where Wine's file system answers differently) and must
# not contain; texts the listing of the archive made must contain and must not contain (None:
# the run leaves no archive, "out.kvarc", behind; "special": the pipe or device there is still
# one).
def tree(folder, files):
    for name, content in files.items():
        path = os.path.join(folder, os.fsdecode(name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if content is None:
            os.mkfifo(path)
        else:
            with open(path, "wb") as f:
                f.write(content)


def with_fifo(folder):
    tree(folder, {"t/fifo": None, "t/kept": b"kept\n"})
    return ["-c", "-y", "t", "out.kvarc"]


def fifo_source(folder):
    tree(folder, {"fifo": None})
    return ["-c", "-y", "fifo", "out.kvarc"]


def device_source(folder):
    return ["-c", "-y", "/dev/null", "out.kvarc"]


def linked_source(folder):
    tree(folder, {"real/kept": b"kept\n"})
    os.symlink("real", os.path.join(folder, "link"))
    return ["-c", "-y", "link", "out.kvarc"]


def linked_file_source(folder):
    tree(folder, {"real": b"kept\n"})
    os.symlink("real", os.path.join(folder, "link"))
    return ["-c", "-y", "link", "out.kvarc"]


def dangling_source(folder):
    os.symlink("nowhere", os.path.join(folder, "link"))
    return ["-c", "-y", "link", "out.kvarc"]


def long_stored_path(folder):
    # The path on disk, from inside the top folder, stays under the system's limit; stored with
    # the top folder's name in front it is over 4096 bytes. Made one folder at a time: the
    # whole path is too long for the system's calls.
    top = os.path.join(folder, "t" * 200)
    tree(top, {"kept": b"kept\n"})
    fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(38):
        os.mkdir("d" * 99, dir_fd=fd)
        inner = os.open("d" * 99, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = inner
    with open(os.open("l" * 100, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "wb") as f:
        f.write(b"lost\n")
    os.close(fd)
    return ["-c", "-y", ".", os.path.join("..", "out.kvarc")], top


def unreadable_file(folder):
    tree(folder, {"t/secret": b"secret\n", "t/kept": b"kept\n"})
    os.chmod(os.path.join(folder, "t", "secret"), 0)
    return ["-c", "-y", "t", "out.kvarc"]


BACKGROUND = []   # what a setup left running during its case: each stops it when called


def growing_file(folder):
    # A writer appends to the file from before kvarc opens it until kvarc has ended, a little
    # every half millisecond: reading 64 MiB takes longer than that on any machine.
    tree(folder, {"t/growing": bytes(64 << 20), "t/kept": b"kept\n"})
    stop = threading.Event()

    def append():
        with open(os.path.join(folder, "t", "growing"), "ab") as f:
            while not stop.is_set():
                f.write(b"more")
                f.flush()
                time.sleep(0.0005)

    writer = threading.Thread(target=append)
    writer.start()
    BACKGROUND.append(lambda: (stop.set(), writer.join()))
    return ["-c", "-0", "-e", "0", "-y", "t", "out.kvarc"]


def shorter_than_said(folder):
    # A sysfs file says 4096 bytes and holds a few: a file that shrank between fstat and read.
    return ["-c", "-y", "/sys/devices/system/cpu/online", "out.kvarc"]


def full_disk(folder):
    # A file size limit stands in for a full disk (native only: Wine writes files of its own).
    tree(folder, {"t/random": os.urandom(1 << 20)})
    return ["-c", "-0", "-e", "0", "-y", "t", "out.kvarc"]


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 10, 64 << 10))
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def archive_inside_source(folder):
    tree(folder, {"t/kept": b"kept\n"})
    subprocess.run(runner + [binary, "-c", "t", os.path.join("t", "out.kvarc")], cwd=folder, check=True,
                   stdin=subprocess.DEVNULL)
    return ["-c", "-y", "t", os.path.join("t", "out.kvarc")]


def fifo_archive(folder):
    tree(folder, {"t/kept": b"kept\n", "out.kvarc": None})
    return ["-c", "-y", "t", "out.kvarc"]


def device_archive(folder):
    # The device /dev/full is, made here (as root), where replacing it harms nothing.
    tree(folder, {"t/kept": b"kept\n"})
    os.mknod(os.path.join(folder, "out.kvarc"), stat.S_IFCHR | 0o666, os.makedev(1, 7))
    return ["-c", "-y", "t", "out.kvarc"]


def latin1_and_c1_names(folder):
    tree(folder, {b"t/caf\xe9": b"1", b"t/csi\x9b2J": b"2", "t/csi\u009b2J": b"3"})
    return ["-c", "-y", "t", "out.kvarc"]


def option_names(folder):
    tree(folder, {"-y": b"kept\n"})
    return ["-c", "-y", "--", "-y", "out.kvarc"]


def help_text(folder):
    return ["--help"]


def listing_fifo(flag):
    def setup(folder):
        tree(folder, {"fifo": None})
        return [flag, "fifo"] + (["dest"] if flag == "-d" else [])
    return setup


FILE_CASES = [
    ("a FIFO in the tree", "both", with_fifo, 1, ["t/fifo"], [], [" t/kept\n"], ["fifo"]),
    ("SRC a FIFO", "both", fifo_source, 1, ["fifo"], [], None, []),
    ("SRC a device", "both", device_source, 1, ["/dev/null"], [], None, []),
    ("SRC a link to a directory, followed once", "both", linked_source, 0, [], [],
     [" link\n", " link/kept\n"], ["real"]),
    ("SRC a link to a file, followed once", "both", linked_file_source, 0, [], [], ["     5 ", " link\n"],
     ["real"]),
    ("SRC a link to nothing", "both", dangling_source, 1, ["link"], [], None, []),
    ("a stored path over 4096 bytes", "both", long_stored_path, 1,
     [("/" + "l" * 100 + ": name not archived (path too long)", "/" + "l" * 100 + ": ")], [], ["/kept\n"],
     ["l" * 100]),
    ("a file that cannot be read", "native", unreadable_file, 1, ["t/secret: Permission denied, not archived"],
     [], [" t/kept\n"], ["secret"]),
    ("a file that grows while it is read", "both", growing_file, 1,
     ["t/growing: file changed while being read, stored as read"], [], [" t/growing\n", " t/kept\n"], []),
    ("a file shorter than it said, stored as read", "native", shorter_than_said, 1,
     ["/sys/devices/system/cpu/online: file changed while being read, stored as read"], [], [" 5 ", " online\n"],
     []),
    ("a full disk names the archive, not its temporary file", "native", full_disk, 1,
     ["kvarc: out.kvarc: File too large"], ["kvarc-tmp"], None, []),
    ("the archive inside its own source", "both", archive_inside_source, 0,
     ["out.kvarc: is the archive being written, not archived"], [], [" t/kept\n"], ["out.kvarc"]),
    ("ARCHIVE a FIFO, even with -y", "both", fifo_archive, 1,
     [("out.kvarc: exists and is not a regular file", "out.kvarc: ")], [], "special", []),
    ("ARCHIVE a device, even with -y", "root", device_archive, 1,
     ["out.kvarc: exists and is not a regular file"], [], "special", []),
    ("names that are not UTF-8, and C1 controls", "native", latin1_and_c1_names, 0,
     ["t/caf\\xe9: name is not valid UTF-8, stored as it is", "t/csi\\x9b2J: name is not valid UTF-8"],
     ["t/csi\\xc2\\x9b2J: name is not"], [" t/caf\\xe9\n", " t/csi\\x9b2J\n", " t/csi\\xc2\\x9b2J\n"], []),
    ("a name that is an option, after --", "both", option_names, 0, [], [], [" -y\n"], []),
    ("--help lists only options that work", "both", help_text, 0, [], [], None, []),
    ("-l of a FIFO", "both", listing_fifo("-l"), 1, ["fifo: not a regular file"], [], None, []),
    ("-t of a FIFO", "both", listing_fifo("-t"), 1, ["fifo: not a regular file"], [], None, []),
    ("-d of a FIFO", "both", listing_fifo("-d"), 1, ["fifo: not a regular file"], [], None, []),
]


def file_case(work, index, row):
    """Runs one row of FILE_CASES; a list of what went wrong."""
    name, where, setup, status, err_has, err_lacks, listed, unlisted = row
    folder = os.path.join(work, f"case{index}")
    os.makedirs(folder)
    args = setup(folder)
    start = folder
    if isinstance(args, tuple):
        args, start = args
    command = runner + [binary] + args
    if setup is unreadable_file and os.geteuid() == 0:
        # Root reads everything: the case runs as an ordinary user.
        os.chmod(work, 0o755)
        subprocess.run(["chown", "-R", "65534:65534", folder], check=True)
        command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command
    try:
        run = subprocess.run(command, cwd=start, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=60,
                             preexec_fn=limit_file_size if setup is full_disk else None)
    except subprocess.TimeoutExpired:
        return ["no end within 60 s"]
    finally:
        while BACKGROUND:
            BACKGROUND.pop()()
    out, err = run.stdout.decode("utf-8", "replace"), run.stderr.decode("utf-8", "replace")
    problems = [] if run.returncode == status else [f"status {run.returncode}, expected {status}"]
    err_has = [(t[1] if runner else t[0]) if isinstance(t, tuple) else t for t in err_has]
    problems += [f"stderr lacks {t!r}: {err!r}" for t in err_has if t not in err]
    problems += [f"stderr has {t!r}: {err!r}" for t in err_lacks if t in err]
    if any(ord(c) < 0x20 and c != "\n" or 0x7F <= ord(c) < 0xA0 for c in out + err):
        problems.append(f"a control character reached the terminal: {out + err!r}")
    if setup is help_text:
        problems += [f"--help shows {o}" for o in ("-L", "[-L]") if o in out]
    archive = os.path.join(folder, "out.kvarc")
    if listed == "special":
        if stat.S_ISREG(os.lstat(archive).st_mode):
            problems.append("the special file was replaced by a regular file")
    elif listed is None:
        if os.path.lexists(archive):
            problems.append("an archive was left behind")
    else:
        shown = subprocess.run(runner + [binary, "-l", args[-1]], cwd=start, stderr=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE).stdout.decode("utf-8", "replace")
        problems += [f"listing lacks {t!r}: {shown!r}" for t in listed if t not in shown]
        problems += [f"listing has {t!r}: {shown!r}" for t in unlisted if t in shown]
        tested = subprocess.run(runner + [binary, "-t", args[-1]], cwd=start, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if tested.returncode != 0:
            problems.append(f"the archive does not test clean: {tested.stderr!r}")
    left = [n for n in names_below(folder) if "kvarc-tmp" in n]
    if left:
        problems.append(f"temporary files left: {left}")
    return problems


def names_below(folder):
    return [os.path.join(d, n) for d, dirs, files in os.walk(folder) for n in dirs + files]


def interrupted_create(work, signal_number):
    """An interruption during a create leaves neither the archive nor its temporary file, and the
    run ends as interrupted: killed by the signal natively (a shell shows 128 + its number),
    STATUS_CONTROL_C_EXIT under Wine, which turns SIGINT into a Ctrl-C event (a Unix parent sees
    its low byte, 0x3a)."""
    slow = os.path.join(work, "slow")
    if not os.path.exists(slow):
        os.makedirs(slow)
        with open(os.path.join(slow, "random.bin"), "wb") as f:
            f.write(os.urandom(48 << 20))
    proc = subprocess.Popen(runner + [binary, "-c", "-9", "-e", "4", "slow", "slow.kvarc"], cwd=work,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    temporary = os.path.join(work, "slow.kvarc.kvarc-tmp")
    deadline = time.time() + 30
    while not os.path.exists(temporary) and proc.poll() is None and time.time() < deadline:
        time.sleep(0.01)
    proc.send_signal(signal_number)
    status = proc.wait(timeout=60)
    left = [n for n in os.listdir(work) if n.startswith("slow.kvarc")]
    expected = 0xC000013A & 0xFF if runner else -signal_number
    if status == expected and not left:
        return True
    print(f"FAIL interrupted create ({signal.Signals(signal_number).name}): status {status}, expected "
          f"{expected}, left {left}")
    return False


def main():
    passed = failed = 0
    work = tempfile.mkdtemp(prefix="kvarc-binary-")
    try:
        for name, content in FILES.items():
            path = os.path.join(work, TOP, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
        for args, status, out, err in CASES:
            run = subprocess.run(runner + [binary] + args, cwd=work, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            stdout, stderr = run.stdout.decode("utf-8", "replace"), run.stderr.decode("utf-8", "replace")
            problems = []
            if run.returncode != status:
                problems.append(f"status {run.returncode}, expected {status}")
            for stream, text, want in (("stdout", stdout, out), ("stderr", stderr, err)):
                if want is None and text:
                    problems.append(f"{stream} not empty: {text!r}")
                if want is not None and want not in text:
                    problems.append(f"{stream} lacks {want!r}: {text!r}")
                if "\r" in text:
                    problems.append(f"{stream} has a carriage return")
            if problems:
                failed += 1
                print(f"FAIL {args}: " + "; ".join(problems))
            else:
                passed += 1
        for name, content in FILES.items():
            path = os.path.join(work, "out", TOP, name)
            same = os.path.exists(path) and open(path, "rb").read() == content
            passed, failed = (passed + 1, failed) if same else (passed, failed + 1)
            if not same:
                print(f"FAIL extracted {name} differs or is missing")
        for index, row in enumerate(FILE_CASES):
            if row[1] != "both" and runner or row[1] == "root" and os.geteuid() != 0:
                continue
            problems = file_case(work, index, row)
            passed, failed = (passed + 1, failed) if not problems else (passed, failed + 1)
            if problems:
                print(f"FAIL {row[0]}: " + "; ".join(problems))
        # SIGTERM kills a Wine process at once, whatever handlers the program has.
        for signal_number in [signal.SIGINT] if runner else [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]:
            ok = interrupted_create(work, signal_number)
            passed, failed = (passed + 1, failed) if ok else (passed, failed + 1)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


sys.exit(main())
