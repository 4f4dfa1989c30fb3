#!/usr/bin/env python3
"""The table behind bench/kvarc_repair: files recovered whole, files lost, bytes salvaged and
exit status for kvarc at parity levels 4 and 7, for plzip + par2 (recovery files of kvarc's
total overhead at that level) and for plzip + lziprecover, on each kind of damage.

Every tool's output is one image (kvarc's archive; the tar.lz followed by its par2 files; the
tar.lz alone) and each damage is applied to that image at the same rate or place: the par2
files are stored with the data and damaged with it.

usage: kvarc_repair.py KVARC DATA [--quick]
"""
import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

MIB = 1 << 20


def make_inputs(data, total):
    """A tree of the system's headers and documentation, and one file of shared libraries."""
    tree = os.path.join(data, f"tree-{total}")
    if not os.path.isdir(tree):
        os.makedirs(tree + ".part", exist_ok=True)
        used = 0
        for base in ("/usr/include", "/usr/share/doc"):
            for dirpath, dirnames, filenames in os.walk(base):
                dirnames.sort()
                for name in sorted(filenames):
                    path = os.path.join(dirpath, name)
                    if os.path.islink(path) or not os.path.isfile(path):
                        continue
                    size = os.path.getsize(path)
                    if used + size > total:
                        continue
                    target = os.path.join(tree + ".part", base.strip("/").replace("/", "_"),
                                          os.path.relpath(path, base))
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    shutil.copyfile(path, target)
                    used += size
        os.rename(tree + ".part", tree)
    single = os.path.join(data, f"libs-{total}", "libs.bin")
    if not os.path.exists(single):
        os.makedirs(os.path.dirname(single), exist_ok=True)
        used = 0
        with open(single + ".part", "wb") as out:
            for dirpath, dirnames, filenames in os.walk("/usr/lib/x86_64-linux-gnu"):
                dirnames.sort()
                for name in sorted(filenames):
                    path = os.path.join(dirpath, name)
                    if ".so" not in name or os.path.islink(path) or not os.path.isfile(path):
                        continue
                    with open(path, "rb") as f:
                        chunk = f.read(total - used)
                    out.write(chunk)
                    used += len(chunk)
                    if used >= total:
                        break
                if used >= total:
                    break
        os.rename(single + ".part", single)
    return [("a tree of headers and documentation", tree), ("one file of shared libraries",
                                                            os.path.dirname(single))]


def files_below(top):
    out = {}
    for dirpath, _, filenames in os.walk(top):
        for name in filenames:
            path = os.path.join(dirpath, name)
            out[os.path.relpath(path, os.path.dirname(top))] = path
    return out


# --- damage: each takes the image, a random source and where entry headers are ---------------

def flips(every):
    def damage(data, rng, headers):
        for _ in range(len(data) // every):
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
        return data
    return damage


def byte_per_512(data, rng, headers):
    for at in range(0, len(data) - 511, 512):
        data[at + rng.randrange(512)] ^= 0xFF
    return data


def burst(length):
    def damage(data, rng, headers):
        start = rng.randrange(len(data) // 4, len(data) // 2)
        for i in range(start, min(len(data), start + length)):
            data[i] ^= 0xFF
        return data
    return damage


def sectors(count):
    """`count` sectors of 4 KiB, aligned as a medium's are (the last may be partly past the end)."""
    def damage(data, rng, headers):
        for _ in range(count):
            at = rng.randrange((len(data) + 4095) // 4096) * 4096
            data[at:at + 4096] = bytes(len(data[at:at + 4096]))
        return data
    return damage


def zeroed(length):
    def damage(data, rng, headers):
        start = rng.randrange(0, max(1, len(data) - length))
        data[start:start + length] = bytes(len(data[start:start + length]))
        return data
    return damage


def cut(length):
    def damage(data, rng, headers):
        return data[:max(0, len(data) - length)]
    return damage


def header_bits(count):
    """One flipped bit in each of `count` entry headers (kvarc's, or tar's inside the tar.lz's
    compressed stream, where no header can be found: ten bits at random there)."""
    def damage(data, rng, headers):
        chosen = rng.sample(headers, min(count, len(headers))) if headers else []
        for at in chosen:
            data[at + rng.randrange(80)] ^= 1 << rng.randrange(8)
        for _ in range(count - len(chosen)):
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
        return data
    return damage


DAMAGES = [
    ("flips 1 per 4 KiB", flips(4096)),
    ("flips 1 per 512 B", flips(512)),
    ("1 byte per 512 B destroyed", byte_per_512),
    ("burst 64 B", burst(64)),
    ("burst 512 B", burst(512)),
    ("burst 4 KiB", burst(4096)),
    ("ten 4 KiB sectors lost", sectors(10)),
    ("1 MiB zeroed", zeroed(MIB)),
    ("last 1 KiB cut off", cut(1024)),
    ("a bit in each of ten entry headers", header_bits(10)),
]


def entry_headers(archive):
    """Offsets of every entry header of a kvarc archive."""
    with open(archive, "rb") as f:
        data = f.read()
    at, out = 16, []
    while at + 80 <= len(data):
        length, = struct.unpack_from("<H", data, at)
        if length == 0:
            break
        out.append(at)
        stored, = struct.unpack_from("<Q", data, at + 14)
        at += 80 + length + stored
    return out


def score(source, dest, status):
    """Files whole, files lost, bytes salvaged (equal bytes at their place), status."""
    want = files_below(source)
    whole = salvaged = 0
    for rel, path in want.items():
        got = os.path.join(dest, rel)
        if not os.path.isfile(got):
            # kvarc writes what is intact of a damaged file under its name with ".damaged".
            got += ".damaged"
            if not os.path.isfile(got):
                continue
        with open(path, "rb") as a, open(got, "rb") as b:
            x, y = a.read(), b.read()
        if x == y and not got.endswith(".damaged"):
            whole += 1
            salvaged += len(x)
            continue
        n = min(len(x), len(y))
        salvaged += sum(1 for i in range(0, n, 4096) if x[i:i + 4096] == y[i:i + 4096]) * 4096
    return whole, len(want) - whole, salvaged, status


def run(command, cwd=None, timeout=None):
    try:
        return subprocess.run(command, cwd=cwd, capture_output=True, timeout=timeout).returncode
    except subprocess.TimeoutExpired:
        return "timeout"


class Tool:
    def __init__(self, name, image, restore, headers=()):
        self.name, self.image, self.restore, self.headers = name, image, restore, list(headers)


def kvarc_tool(kvarc, source, work, level):
    archive = os.path.join(work, f"e{level}.kvarc")
    subprocess.run([kvarc, "-c", "-6", "-e", str(level), "-y", source, archive], check=True)
    with open(archive, "rb") as f:
        image = f.read()

    def restore(damaged, dest):
        bad = os.path.join(work, "bad.kvarc")
        with open(bad, "wb") as f:
            f.write(damaged)
        return run([kvarc, "-d", "-y", bad, dest])
    return Tool(f"kvarc -e {level}", image, restore, entry_headers(archive))


def tar_lz(source, work):
    out = os.path.join(work, "in.tar.lz")
    if not os.path.exists(out):
        subprocess.run(f"tar -C '{os.path.dirname(source)}' -cf - '{os.path.basename(source)}' | plzip -6 >'{out}'",
                       shell=True, check=True)
    return out


def untar(stream_command, dest, cwd):
    return run(["sh", "-c", f"{stream_command} | tar -x -C '{dest}' --ignore-zeros 2>/dev/null; "
                            f"exit ${{PIPESTATUS:-0}}"], cwd=cwd)


def lziprecover_tool(source, work, limit):
    plz = tar_lz(source, work)
    with open(plz, "rb") as f:
        image = f.read()

    def restore(damaged, dest):
        bad, fixed = os.path.join(work, "bad.tar.lz"), os.path.join(work, "fixed.tar.lz")
        with open(bad, "wb") as f:
            f.write(damaged)
        if os.path.exists(fixed):
            os.remove(fixed)
        repaired = run(["lziprecover", "-q", "-R", "-o", fixed, bad], timeout=limit)
        if repaired == 0 and os.path.exists(fixed):
            return untar(f"lzip -dc '{fixed}'", dest, work)
        # Beyond repair: what decompresses, the damaged members' good parts included.
        run(["sh", "-c", f"lziprecover -q -d -i -c '{bad}' | tar -x -C '{dest}' --ignore-zeros"], cwd=work)
        return f"{repaired} (repair), then -d -i"
    return Tool("plzip -6 + lziprecover", image, restore)


def par2_tool(source, work, overhead):
    plz = tar_lz(source, work)
    pd = os.path.join(work, "par2")
    shutil.rmtree(pd, ignore_errors=True)
    os.makedirs(pd)
    shutil.copy(plz, os.path.join(pd, "in.tar.lz"))
    size = os.path.getsize(plz)
    wanted = overhead * size

    def create(block, count):
        for n in os.listdir(pd):
            if n.endswith(".par2"):
                os.remove(os.path.join(pd, n))
        subprocess.run(["par2", "c", "-q", "-q", f"-s{block}", f"-c{count}", "-n1", "rec.par2", "in.tar.lz"],
                       cwd=pd, check=True, capture_output=True)
        names = sorted(n for n in os.listdir(pd) if n.endswith(".par2"))
        return names, sum(os.path.getsize(os.path.join(pd, n)) for n in names)

    # par2's files also carry checksums of every block, repeated in each file: for each block
    # size a few tries scale the number of recovery blocks until the files together cost what
    # kvarc's whole overhead costs, and the size that gets the most recovery bytes is kept.
    best = (0, 4096, 1)
    for block in (4096, 16384, 65536):
        count = max(1, round(wanted / block))
        for _ in range(3):
            names, total = create(block, count)
            if total <= wanted and count * block > best[0]:
                best = (count * block, block, count)
            count = max(1, int(count * wanted / total))
    _, block, count = best
    names, total = create(block, count)
    parts = [("in.tar.lz", size)] + [(n, os.path.getsize(os.path.join(pd, n))) for n in names]
    image = b"".join(open(os.path.join(pd, n), "rb").read() for n, _ in parts)

    def restore(damaged, dest):
        trial = os.path.join(work, "par2-try")
        shutil.rmtree(trial, ignore_errors=True)
        os.makedirs(trial)
        at = 0
        for name, length in parts:
            with open(os.path.join(trial, name), "wb") as f:
                f.write(damaged[at:at + length])
            at += length
        run(["par2", "r", "-q", "-q", "rec.par2"], cwd=trial)
        return untar(f"lziprecover -q -d -i -c in.tar.lz", dest, trial)
    return Tool(f"plzip -6 + par2 ({count} blocks of {block // 1024} KiB)", image, restore), total / size


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kvarc")
    parser.add_argument("data")
    parser.add_argument("--quick", action="store_true")
    opts = parser.parse_args()
    total = 4 * MIB if opts.quick else 64 * MIB
    limit = 5 if opts.quick else 60
    # The peers run in their work directories: every path given to them must be absolute.
    opts.data, opts.kvarc = os.path.abspath(opts.data), os.path.abspath(opts.kvarc)
    os.makedirs(opts.data, exist_ok=True)
    with open("/proc/loadavg") as f:
        print(f"load average before the run: {' '.join(f.read().split()[:3])}")
    for what, source in make_inputs(opts.data, total):
        work = tempfile.mkdtemp(prefix="kvarc-repair-", dir=opts.data)
        try:
            base = os.path.join(work, "e0.kvarc")
            subprocess.run([opts.kvarc, "-c", "-6", "-e", "0", "-y", source, base], check=True)
            print(f"\n{what}: {len(files_below(source))} files, {total // MIB} MiB; each cell: files whole / "
                  "files lost / MiB salvaged / status")
            head = "| tool | overhead | " + " | ".join(n for n, _ in DAMAGES) + " |"
            print(head)
            print("|" + "|".join("---" for _ in head.split("|")[1:-1]) + "|")
            tools = []
            for level in (4, 7):
                tool = kvarc_tool(opts.kvarc, source, work, level)
                overhead = len(tool.image) / os.path.getsize(base) - 1
                tools.append((tool, overhead))
                tools.append(par2_tool(source, work, overhead))
            tools.append((lziprecover_tool(source, work, limit), 0.0))
            for tool, overhead in tools:
                cells = []
                for i, (_, damage) in enumerate(DAMAGES):
                    damaged = damage(bytearray(tool.image), random.Random(1000 + i), tool.headers)
                    dest = os.path.join(work, "dest")
                    shutil.rmtree(dest, ignore_errors=True)
                    os.makedirs(dest)
                    status = tool.restore(bytes(damaged), dest)
                    whole, lost, salvaged, status = score(source, dest, status)
                    cells.append(f"{whole} / {lost} / {salvaged / MIB:.1f} / {status}")
                print(f"| {tool.name} | {overhead * 100:.2f} % | " + " | ".join(cells) + " |", flush=True)
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
