"""One console case: the arguments, what the program must print, and its exit status."""
from dataclasses import dataclass, field
from typing import Callable, Optional, Union

Text = Union[str, bytes]


@dataclass
class Case:
    name: str
    args: list
    stdout: Text = b""
    stderr: Text = b""
    rc: int = 0
    # Extra environment; a value of None removes the variable. DISPLAY is removed unless set here.
    env: dict = field(default_factory=dict)
    # Files created in the case's own working directory before the run: name -> bytes.
    files: dict = field(default_factory=dict)
    stdin: Optional[bytes] = None
    # Standard output goes to this file (such as /dev/full) instead of being captured.
    stdout_to: Optional[str] = None
    # Per-platform replacements of stdout, stderr or rc, for the few places the systems differ.
    linux: dict = field(default_factory=dict)
    windows: dict = field(default_factory=dict)
    # Runs before the binary in the working directory, for fixtures that are not plain files.
    setup: Optional[Callable[[str], None]] = None
    # The builds the case applies to.
    platforms: tuple = ("linux", "windows")

    def expected(self, platform: str) -> dict:
        want = {"stdout": self.stdout, "stderr": self.stderr, "rc": self.rc}
        want.update(getattr(self, platform))
        for key in ("stdout", "stderr"):
            if isinstance(want[key], str):
                want[key] = want[key].encode("utf-8")
        return want
