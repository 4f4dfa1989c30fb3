#!/usr/bin/env python3
"""The bash completions of byteowl and kvarc, driven as readline drives them: COMP_WORDS and
COMP_CWORD set, the completion function called, COMPREPLY read back, in a folder of small
fixture files.

usage: check_completion.py BYTEOWL BYTEOWL_COMPLETION KVARC KVARC_COMPLETION
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import unpacked  # noqa: E402

FIXTURES = ["sample.bin", "a.kvarc", "two words.kvarc", "notes.txt", "shot.png", "sub/inner.bin"]

THEMES = {"github-dark", "one-dark", "dracula", "monokai", "tokyo-night", "catppuccin-mocha",
          "nord", "solarized-dark", "gruvbox-dark", "github-light", "catppuccin-latte",
          "solarized-light"}
KVARC_COMMANDS = {"create", "list", "extract", "test", "ratio", "convert"}

# The words after "byteowl", the last being the one under the cursor, and the candidates.
CASES = [
    (["--th"], {"--theme"}),
    (["--no"], {"--no-color"}),
    (["--theme", ""], THEMES),
    (["--theme", "sol"], {"solarized-dark", "solarized-light"}),
    (["--theme", "=", "dr"], {"dracula"}),
    (["--theme", "="], THEMES),
    (["--render-mode", ""], {"immediate", "dirty", "retained"}),
    (["--width", ""], set()),
    (["-n", ""], set()),
    (["--geometry", ""], set()),
    (["--screenshot", ""], {"shot.png", "sub"}),
    (["--logic", ""], {"mock", "selftest", "run"}),
    (["--logic", "run", "sa"], {"sample.bin"}),
    (["--kvarc", ""], KVARC_COMMANDS),
    (["--kvarc", "ex"], {"extract"}),
    (["--kvarc", "test", ""], {"a.kvarc", "two words.kvarc", "sub"}),
    (["--verbose", "--kvarc", "list", ""], {"a.kvarc", "two words.kvarc", "sub"}),
    (["--kvarc", "extract", "a.kvarc", ""], {"sub"}),
    (["--kvarc", "create", "s"], {"sample.bin", "shot.png", "sub"}),
    (["--kvarc", "create", "sub", "b.kvarc", ""], {str(n) for n in range(10)}),
    (["--kvarc", "create", "sub", "b.kvarc", "6", ""], {str(n) for n in range(8)}),
    (["--kvarc", "convert", "n"], {"notes.txt"}),
    (["sa"], {"sample.bin"}),
    (["two"], {"two words.kvarc"}),
    (["--theme", "nord", "--no-color", "su"], {"sub"}),
    (["--width", "8", "n"], {"notes.txt"}),
]

LEVELS = {f"-{n}" for n in range(10)}
# The same for kvarc: the words after "kvarc" and the candidates.
KVARC_CASES = [
    ([""], {"-c", "-l", "-t", "-d", "--help", "--version"}),
    (["--"], {"--help", "--version"}),
    (["-c", "-"], LEVELS | {"-e", "-y", "--"}),
    (["-c", "-9", "-e", ""], {str(n) for n in range(8)}),
    (["-c", "-e", "4", "-y", "-"], LEVELS | {"-e", "-y", "--"}),
    (["-c", "s"], {"sample.bin", "shot.png", "sub"}),
    (["-c", "-6", "-e", "4", "sub", "b"], set()),
    (["-c", "sub", "n"], {"notes.txt"}),
    (["-c", "sub", "b.kvarc", ""], set()),
    (["-c", "--", "-"], set()),
    (["-l", ""], {"a.kvarc", "two words.kvarc", "sub"}),
    (["-l", "-"], {"--"}),
    (["-t", "tw"], {"two words.kvarc"}),
    (["-d", "-"], {"-y", "--"}),
    (["-d", "-y", ""], {"a.kvarc", "two words.kvarc", "sub"}),
    (["-d", "a.kvarc", ""], {"sub"}),
    (["-d", "-y", "a.kvarc", "s"], {"sub"}),
]

SCRIPT = r'''
source "$1"
function=$2
shift 2
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
"$function"
printf '%s\n' "${COMPREPLY[@]}"
'''


def complete(completion, program, words, cwd, function="_byteowl"):
    proc = subprocess.run(["bash", "--norc", "--noprofile", "-c", SCRIPT, "bash", completion,
                           function, program] + words, cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=30)
    return {line for line in proc.stdout.split("\n") if line}, proc.stderr


def main():
    byteowl, completion, kvarc, kvarc_completion = (os.path.abspath(p) for p in sys.argv[1:5])
    failures = unpacked.Failures()
    work = tempfile.mkdtemp(prefix="byteowl-completion-")
    try:
        for name in FIXTURES:
            path = os.path.join(work, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "wb").close()
        for words, want in CASES:
            got, errors = complete(completion, byteowl, words, work)
            failures.check(got == want and errors == "",
                           f"byteowl {' '.join(words)!r}: want {sorted(want)}, got {sorted(got)} {errors}")

        # Every option the program's help names completes, but those it refuses.
        help_text = subprocess.run([byteowl, "--help"], stdout=subprocess.PIPE, text=True).stdout
        named = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", help_text)) - {"--logging", "--interval"}
        offered, _ = complete(completion, byteowl, ["-"], work)
        failures.check(len(named) > 10 and named <= offered,
                       f"options in --help that do not complete: {sorted(named - offered)}")
        # And every --kvarc command of the program's usage text.
        usage = subprocess.run([byteowl, "--kvarc"], stderr=subprocess.PIPE, text=True).stderr
        commands = set(re.findall(r"--kvarc (\w+)", usage))
        failures.check(commands == KVARC_COMMANDS,
                       f"--kvarc commands in the usage text: {sorted(commands)}")

        for words, want in KVARC_CASES:
            got, errors = complete(kvarc_completion, kvarc, words, work, "_kvarc")
            failures.check(got == want and errors == "",
                           f"kvarc {' '.join(words)!r}: want {sorted(want)}, got {sorted(got)} {errors}")
        # Every option kvarc's help names completes after the command that takes it, but -L,
        # which it refuses.
        kvarc_help = subprocess.run([kvarc, "--help"], stdout=subprocess.PIPE, text=True).stdout
        named = set(re.findall(r"(?<![\w-])-[a-zA-Z0-9]\b", kvarc_help)) - {"-L"}
        offered = set()
        for command in ("-c", "-l", "-t", "-d"):
            offered |= complete(kvarc_completion, kvarc, [command, "-"], work, "_kvarc")[0]
        offered |= complete(kvarc_completion, kvarc, [""], work, "_kvarc")[0]
        failures.check(len(named) >= 8 and named <= offered,
                       f"kvarc options in --help that do not complete: {sorted(named - offered)}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return failures.finish("bash completions")


if __name__ == "__main__":
    sys.exit(main())
