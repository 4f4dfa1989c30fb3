#!/usr/bin/env python3
"""The measurements behind bench/kvarc.sh: kvarc against lzip, plzip, lziprecover and par2.

usage: kvarc_bench.py KVARC DATA_DIR [--quick] [--runs N] [--repair-only | --real-only]
                      [--real-mib M] [--tiny N] [--flat N,N,...] [--fixed N,N,...]
                      [--fixed-mib M] [--big-mib M]

Speed table: per input (a mixed tree, one file, one larger file) the median wall time, CPU time
and peak memory of each command over N runs, and each target as a ratio with whether it is met.
Real data table: trees copied from the machine's own files (headers, documentation and scripting
libraries; shared libraries and programs; already-compressed files), N tiny generated files and
one tar of about 1 GiB of the machine's files, each against tar (names sorted, as kvarc has them)
with plzip -6 in one interleaved run, at parity 0 and 4, with peak memory; then create's peak
memory for trees of tiny files of the --flat sizes, and for a fixed total spread over the --fixed
numbers of files. Each tree is chosen and copied once, kept with the list of what it holds, and
named in the table by that list's fingerprint.
Repair table: one input damaged in the same ways under kvarc at every parity level, plzip's file
under lziprecover, and plzip's file with a par2 recovery file of kvarc's overhead at that level.
"""
import argparse
import hashlib
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

MIB = 1024 * 1024


# --- inputs -----------------------------------------------------------------------------------

def pool(dirs, wanted, predicate):
    """Bytes of the system's own files, read in a fixed order until `wanted` bytes are there."""
    chunks, have = [], 0
    for top in dirs:
        for here, subdirs, names in os.walk(top):
            subdirs.sort()
            for n in sorted(names):
                path = os.path.join(here, n)
                if not predicate(path) or os.path.islink(path) or not os.path.isfile(path):
                    continue
                try:
                    with open(path, "rb") as f:
                        data = f.read(4 * MIB)
                except OSError:
                    continue
                chunks.append(data)
                have += len(data)
                if have >= wanted:
                    return b"".join(chunks)[:wanted]
    return b"".join(chunks)


def binaries(size):
    return pool(["/usr/bin", "/usr/lib"], size, lambda p: os.path.getsize(p) > 4096)


def text(size):
    suffixes = (".py", ".pm", ".pod", ".txt", ".h", ".html", ".conf")
    return pool(["/usr/share", "/usr/lib/python3", "/usr/include"], size,
                lambda p: p.endswith(suffixes))


def mixed_tree(root, total):
    """Files of 512 B to 4 MiB, sizes spread evenly on a log scale: binaries from /usr/bin and
    /usr/lib, text, and random bytes, in sixteen directories."""
    rng = random.Random(64)
    sources = {"bin": binaries(total), "txt": text(total)}
    offsets = {"bin": 0, "txt": 0}
    written, index = 0, 0
    while written < total:
        size = min(int(512 * 2 ** rng.uniform(0, 13)), total - written)
        kind = rng.choices(["bin", "txt", "rnd"], [5, 3, 2])[0]
        if kind == "rnd":
            data = rng.randbytes(size)
        else:
            start = offsets[kind] % max(1, len(sources[kind]) - size)
            data = sources[kind][start:start + size]
            offsets[kind] = start + size
        path = os.path.join(root, f"d{index % 16:02d}", f"f{index:05d}.{kind}")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        written += len(data)
        index += 1


def label(size):
    return f"{size // MIB} MiB" if size >= MIB else f"{size // 1024} KiB"


def make_inputs(data, quick):
    """Name -> (path, size in bytes, size class for the targets)."""
    sizes = (MIB // 2, MIB // 2, 2 * MIB) if quick else (64 * MIB, 64 * MIB, 256 * MIB)
    tree = os.path.join(data, f"tree-{sizes[0] // 1024}k", "tree")
    if not os.path.isdir(tree):
        mixed_tree(tree, sizes[0])
    inputs = {f"{label(sizes[0])} mixed tree": (tree, sizes[0], "small")}
    for size, size_class in ((sizes[1], "small"), (sizes[2], "large")):
        path = os.path.join(data, f"file-{size // 1024}k", "binaries.bin")
        if not os.path.isfile(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(binaries(size))
        inputs[f"{label(size)} file"] = (path, size, size_class)
    return inputs


# --- measuring --------------------------------------------------------------------------------

class Measured:
    def __init__(self, wall, cpu, rss_kib):
        self.wall, self.cpu, self.rss = wall, cpu, rss_kib


def timed(command, runs, before=None):
    """Median wall and CPU seconds and the largest peak RSS of `command` (a shell line) over
    `runs` runs; `before` (a shell line) runs untimed ahead of each."""
    samples = []
    with tempfile.NamedTemporaryFile() as out:
        for _ in range(runs):
            if before:
                subprocess.run(before, shell=True, check=True)
            # GNU time reports the largest RSS of the shell and every process it waited for.
            subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", out.name, "sh", "-c",
                            command], check=True, stdout=subprocess.DEVNULL)
            wall, user, system, rss = open(out.name).read().split()[-4:]
            samples.append((float(wall), float(user) + float(system), int(rss)))
    # GNU time counts hundredths: a run too short to see counts half of one, so that ratios of
    # the quick inputs stay defined.
    return Measured(max(statistics.median(s[0] for s in samples), 0.005),
                    statistics.median(s[1] for s in samples), max(s[2] for s in samples))


def q(path):
    return "'" + path.replace("'", "'\\''") + "'"


# --- the speed table --------------------------------------------------------------------------

# (what, size class) -> highest allowed ratio
TARGETS = {
    ("create vs ideal", "small"): 1.4, ("create vs ideal", "large"): 1.4,
    ("create vs tar + plzip", "large"): 1.0,
    ("size vs tar + plzip", "small"): 1.06, ("size vs tar + plzip", "large"): 1.03,
    ("test vs plzip -d", "small"): 1.0, ("test vs plzip -d", "large"): 1.1,
    ("extract vs plzip -d + tar -x", "small"): 1.0, ("extract vs plzip -d + tar -x", "large"): 1.1,
    ("create, parity 4 vs 0", "small"): 1.10, ("create, parity 4 vs 0", "large"): 1.10,
    ("test, parity 4 vs 0", "small"): 1.10, ("test, parity 4 vs 0", "large"): 1.10,
}


def speed_table(kvarc, inputs, work, runs, cores):
    rows = []
    for name, (src, _, size_class) in inputs.items():
        parent, base = os.path.split(src)
        d = os.path.join(work, "speed")
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        tar_file, plz, kv0, kv4 = (os.path.join(d, n) for n in ("in.tar", "in.tar.lz", "a0.kvarc",
                                                                  "a4.kvarc"))
        dest = os.path.join(d, "dest")
        subprocess.run(["tar", "-cf", tar_file, "-C", parent, base], check=True)
        lzip = timed(f"lzip.lzip -6 -c {q(tar_file)} >/dev/null", 1)
        ideal = lzip.cpu / cores
        plzip_c = timed(f"tar -cf - -C {q(parent)} {q(base)} | plzip -6 -c >{q(plz)}", runs)
        create0 = timed(f"{q(kvarc)} -c -6 -e 0 -y {q(src)} {q(kv0)}", runs)
        create4 = timed(f"{q(kvarc)} -c -6 -e 4 -y {q(src)} {q(kv4)}", runs)
        plzip_d = timed(f"plzip -d -c {q(plz)} >/dev/null", runs)
        test0 = timed(f"{q(kvarc)} -t {q(kv0)}", runs)
        test4 = timed(f"{q(kvarc)} -t {q(kv4)}", runs)
        clean = f"rm -rf {q(dest)} && mkdir {q(dest)}"
        plzip_x = timed(f"plzip -d -c {q(plz)} | tar -xf - -C {q(dest)}", runs, clean)
        extract0 = timed(f"{q(kvarc)} -d -y {q(kv0)} {q(dest)}", runs, clean)
        size_plz, size_kv0 = os.path.getsize(plz), os.path.getsize(kv0)
        rows.append((name, size_class, [
            # what, ours, peer label, ours measured, peer measured, ratio
            ("create vs ideal", "kvarc -c -6 -e 0", f"lzip.lzip -6 CPU / {cores}", create0,
             Measured(ideal, lzip.cpu, lzip.rss), create0.wall / ideal),
            ("create vs tar + plzip", "kvarc -c -6 -e 0", "tar + plzip -6", create0, plzip_c,
             create0.wall / plzip_c.wall),
            ("size vs tar + plzip", f"{size_kv0} B", f"{size_plz} B", None, None,
             size_kv0 / size_plz),
            ("test vs plzip -d", "kvarc -t", "plzip -d >/dev/null", test0, plzip_d,
             test0.wall / plzip_d.wall),
            ("extract vs plzip -d + tar -x", "kvarc -d", "plzip -d + tar -x", extract0, plzip_x,
             extract0.wall / plzip_x.wall),
            ("create, parity 4 vs 0", "kvarc -c -6 -e 4", "kvarc -c -6 -e 0", create4, create0,
             create4.wall / create0.wall),
            ("test, parity 4 vs 0", "kvarc -t (e 4)", "kvarc -t (e 0)", test4, test0,
             test4.wall / test0.wall),
        ]))
    return rows


def print_speed(rows, cores, runs):
    print(f"\nSpeed and size: median of {runs} run(s), {cores} cores; wall s / CPU s / peak MiB")
    head = (f"| {'input':<18} | {'row':<30} | {'kvarc':<30} | {'peer':<30} | {'ratio':>6} | "
            f"{'target':>6} | met |")
    print(head)
    print("|" + "|".join("-" * (len(c) + 0) for c in head.split("|")[1:-1]) + "|")
    for name, size_class, entries in rows:
        for what, ours_label, peer_label, ours, peer, ratio in entries:
            def cell(label, m):
                return f"{label} {m.wall:.2f}/{m.cpu:.1f}/{m.rss / 1024:.0f}" if m else label
            target = TARGETS.get((what, size_class))
            met = "-" if target is None else ("yes" if ratio <= target else "NO")
            target_text = f"{target:.2f}" if target else "-"
            print(f"| {name:<18} | {what:<30} | {cell(ours_label, ours):<30} | "
                  f"{cell(peer_label, peer):<30} | {ratio:>6.3f} | {target_text:>6} | {met:<3} |")


# --- the repair table -------------------------------------------------------------------------

def damage_spread(every):
    def damage(rng, size):
        """One flipped bit per `every` bytes on average, at random places."""
        return [(rng.randrange(size), rng.randrange(8)) for _ in range(size // every)]
    return damage


def damage_byte_per_512(rng, size):
    """One byte in every 512, each wholly changed (all eight bits flipped)."""
    return [(at + rng.randrange(512), bit) for at in range(0, size - 511, 512) for bit in range(8)]


def damage_burst(length):
    def damage(rng, size):
        start = rng.randrange(size // 4, size // 2)
        return [(start + i, bit) for i in range(length) for bit in range(8)]
    return damage


DAMAGES = [
    ("1 flipped bit per 4 KiB, spread", damage_spread(4096)),
    ("1 flipped bit per 512 B, spread", damage_spread(512)),
    ("1 destroyed byte per 512 B", damage_byte_per_512),
    ("a burst of 64 destroyed bytes", damage_burst(64)),
    ("a burst of 4 KiB destroyed", damage_burst(4096)),
]


# Every file's first 4 KiB stay whole: they hold the headers that say what the rest is, which
# none of the three formats protects, and one hit there decides more than the code does.
SPARED = 4096


def damaged_copy(path, out, damage, seed):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    for offset, bit in damage(random.Random(seed), len(data)):
        if SPARED <= offset < len(data):
            data[offset] ^= 1 << bit
    with open(out, "wb") as f:
        f.write(data)


def same_file(a, b):
    return subprocess.run(["cmp", "-s", a, b]).returncode == 0


def parity_overhead(archive):
    """Parity bytes over compressed bytes, from the entry headers."""
    import struct
    with open(archive, "rb") as f:
        data = f.read()
    at, stored_total, blob_total = 16, 0, 0
    while at + 80 <= len(data):
        path_length, = struct.unpack_from("<H", data, at)
        if path_length == 0:
            break
        stored, blob = struct.unpack_from("<QQ", data, at + 14)
        stored_total, blob_total = stored_total + stored, blob_total + blob
        at += 80 + path_length + stored
    return (stored_total - blob_total) / blob_total if blob_total else 0.0


def kvarc_repairs(kvarc, source, d, level, seeds):
    archive = os.path.join(d, f"e{level}.kvarc")
    subprocess.run([kvarc, "-c", "-6", "-e", str(level), "-y", source, archive], check=True)
    overhead = parity_overhead(archive)
    results = []
    for (_, damage), seed in zip(DAMAGES, seeds):
        bad = os.path.join(d, "bad.kvarc")
        damaged_copy(archive, bad, damage, seed)
        dest = os.path.join(d, "dest")
        shutil.rmtree(dest, ignore_errors=True)
        os.makedirs(dest)
        proc = subprocess.run([kvarc, "-d", "-y", bad, dest], capture_output=True, text=True)
        out = os.path.join(dest, os.path.basename(source))
        whole = os.path.exists(out) and same_file(out, source)
        # The content can come out whole while damage outside the parity (the end record) still
        # fails the run.
        results.append("repaired" if whole and proc.returncode == 0 else
                       f"content whole, status {proc.returncode}" if whole else "lost")
    return overhead, os.path.getsize(archive), results


def lziprecover_repairs(plz, source, d, seeds, limit):
    """lziprecover's repair tries every value of every byte in turn and meets damage of more
    than one byte per member only after a very long search: it gets `limit` seconds."""
    results = []
    for (_, damage), seed in zip(DAMAGES, seeds):
        bad, fixed, out = (os.path.join(d, n) for n in ("bad.lz", "fixed.lz", "out"))
        damaged_copy(plz, bad, damage, seed)
        for p in (fixed, out):
            if os.path.exists(p):
                os.remove(p)
        try:
            subprocess.run(["lziprecover", "-q", "-R", "-o", fixed, bad], capture_output=True,
                           timeout=limit)
        except subprocess.TimeoutExpired:
            results.append(f"lost (stopped after {limit} s)")
            continue
        ok = os.path.exists(fixed) and subprocess.run(
            f"lzip -d -c {q(fixed)} >{q(out)}", shell=True, capture_output=True).returncode == 0 \
            and same_file(out, source)
        results.append("repaired" if ok else "lost")
    return results


def par2_repairs(plz, d, overhead, seeds, block):
    """plzip's file with a par2 recovery file of `overhead` times its size; damage hits both."""
    results = []
    pd = os.path.join(d, "par2")
    shutil.rmtree(pd, ignore_errors=True)
    os.makedirs(pd)
    data = os.path.join(pd, "in.tar.lz")
    shutil.copy(plz, data)
    wanted = os.path.getsize(plz) * overhead

    def create(count):
        for n in os.listdir(pd):
            if n.endswith(".par2"):
                os.remove(os.path.join(pd, n))
        subprocess.run(["par2", "c", "-q", "-q", f"-s{block}", f"-c{count}", "-n1", "rec.par2",
                        "in.tar.lz"], cwd=pd, check=True, capture_output=True)
        names = [n for n in os.listdir(pd) if n.endswith(".par2")]
        return names, sum(os.path.getsize(os.path.join(pd, n)) for n in names)

    # The recovery files also carry a checksum per block: a second try takes that off the
    # recovery blocks, so that the files together cost what kvarc's parity costs.
    count = max(1, round(wanted / block))
    recovery, size = create(count)
    count = max(1, count - round((size - wanted) / block))
    recovery, size = create(count)
    for (_, damage), seed in zip(DAMAGES, seeds):
        work = os.path.join(d, "par2-try")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        damaged_copy(data, os.path.join(work, "in.tar.lz"), damage, seed)
        for i, n in enumerate(recovery):
            damaged_copy(os.path.join(pd, n), os.path.join(work, n), damage, seed + 100 + i)
        subprocess.run(["par2", "r", "-q", "-q", "rec.par2"], cwd=work, capture_output=True)
        ok = same_file(os.path.join(work, "in.tar.lz"), plz)
        results.append("repaired" if ok else "lost")
    return size, results


def repair_table(kvarc, source, work, limit, par2_levels):
    d = os.path.join(work, "repair")
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    size = os.path.getsize(source)
    plz = os.path.join(d, "in.lz")
    subprocess.run(f"plzip -6 -c {q(source)} >{q(plz)}", shell=True, check=True)
    seeds = [11 * (i + 1) for i in range(len(DAMAGES))]
    print(f"\nRepair: one {label(size)} file; each damage at the same rate on every "
          f"tool's files, parity included, past the first {SPARED} bytes of each")
    head = "| tool | overhead | " + " | ".join(n for n, _ in DAMAGES) + " |"
    print(head)
    print("|" + "|".join("---" for _ in head.split("|")[1:-1]) + "|")
    # Blocks of 16 KiB keep par2's checksums per block (20 bytes each, repeated in every file)
    # well below the overhead of kvarc's lowest level, so that the recovery blocks get the rest.
    block = 16384
    par2_rows = []
    for level in range(1, 8):
        overhead, _, results = kvarc_repairs(kvarc, source, d, level, seeds)
        print(f"| kvarc -e {level} | {overhead * 100:.2f} % | " + " | ".join(results) + " |")
        if level in par2_levels:
            par2_size, par2_results = par2_repairs(plz, d, overhead, seeds, block)
            par2_rows.append((level, par2_size / os.path.getsize(plz), par2_results))
    results = lziprecover_repairs(plz, source, d, seeds, limit)
    print("| plzip -6 + lziprecover -R | 0 % | " + " | ".join(results) + " |")
    for level, overhead, results in par2_rows:
        print(f"| plzip -6 + par2 ({block} B blocks) as kvarc -e {level} | {overhead * 100:.2f} % "
              "| " + " | ".join(results) + " |")


# --- the real data table ----------------------------------------------------------------------

# Every copied file and directory gets this time, so that the archives of two copies of one
# selection are the same bytes.
FIXED_TIME = 1_600_000_000


def select_files(tops, wanted, predicate):
    """Regular files below `tops` in sorted order until `wanted` bytes are there, as (path,
    size); links and unreadable files are left out."""
    chosen, have = [], 0
    for top in tops:
        for here, subdirs, names in os.walk(top):
            subdirs.sort()
            for n in sorted(names):
                path = os.path.join(here, n)
                if os.path.islink(path) or not os.path.isfile(path) or not predicate(path):
                    continue
                size = os.path.getsize(path)
                if size > wanted - have or not os.access(path, os.R_OK):
                    continue
                chosen.append((path, size))
                have += size
                if have >= wanted * 0.99:
                    return chosen
    return chosen


def fixed_tree(root, build):
    """The tree `root`/tree, built once by `build(tree)`, which returns the list of what it
    holds. The system's folders change while a machine is in use (packages come and go, and
    a tree chosen afresh from them each run held different files from run to run), so a
    tree is reused only when complete, with the list that says what it is; the tables print
    its fingerprint, so two runs can be compared."""
    tree = os.path.join(root, "tree")
    listing = os.path.join(root, "files.txt")
    if not os.path.isfile(listing):
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)
        lines = build(tree)
        for here, subdirs, names in os.walk(tree, topdown=False):
            for n in names + subdirs:
                os.utime(os.path.join(here, n), (FIXED_TIME, FIXED_TIME), follow_symlinks=False)
        os.utime(tree, (FIXED_TIME, FIXED_TIME))
        with open(listing + ".part", "w") as f:
            f.write("".join(line + "\n" for line in lines))
        os.rename(listing + ".part", listing)
    FINGERPRINTS[tree] = hashlib.sha256(open(listing, "rb").read()).hexdigest()[:12]
    return tree


FINGERPRINTS = {}


def copy_tree(root, tops, wanted, predicate):
    """Files chosen by select_files copied into a fixed tree with their relative paths."""
    def build(tree):
        lines = []
        for path, size in select_files(tops, wanted, predicate):
            top = next(t for t in tops if path.startswith(t.rstrip("/") + "/"))
            target = os.path.join(tree, top.strip("/").replace("/", "_"), os.path.relpath(path, top))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(path, target)
            lines.append(f"{size} {os.path.relpath(target, tree)}")
        return lines
    return fixed_tree(root, build)


def one_tar(root, tops, wanted):
    """One tar file of about `wanted` bytes of the machine's files, as a tree of one file."""
    def build(tree):
        os.makedirs(tree)
        chosen = select_files(tops, wanted, lambda p: True)
        names = os.path.join(root, "names")
        with open(names, "w") as f:
            f.write("".join(p + "\n" for p, _ in chosen))
        subprocess.run(["tar", "-cf", os.path.join(tree, "machine.tar"), "--no-recursion", f"--mtime=@{FIXED_TIME}",
                        "-P", "-T", names], check=True)
        return [f"{size} {path}" for path, size in chosen]
    return fixed_tree(root, build)


COMPRESSED = (".deb", ".gz", ".xz", ".bz2", ".zst", ".zip", ".jar", ".whl", ".png", ".jpg")


def real_inputs(data, real_bytes, tiny, big_bytes):
    """Name -> tree of data nobody here made, built once under `data`."""
    made = {}
    sources = [
        ("source tree", ["/usr/include", "/usr/share/doc", "/usr/lib/python3", "/usr/lib/python3.11",
                         "/usr/share/perl", "/usr/share/perl5"],
         lambda p: not p.endswith(COMPRESSED)),
        ("libraries", ["/usr/lib/x86_64-linux-gnu", "/usr/bin", "/usr/lib"],
         lambda p: not p.endswith(COMPRESSED) and os.path.getsize(p) > 4096),
        ("compressed", ["/var/cache/apt/archives", "/usr/share/doc", "/usr/share"],
         lambda p: p.endswith(COMPRESSED) and os.path.getsize(p) >= 64 * 1024),
    ]
    for name, tops, predicate in sources:
        root = os.path.join(data, f"real-{name.replace(' ', '-')}-{real_bytes // 1024}k")
        made[name] = copy_tree(root, tops, real_bytes, predicate)
    made[f"{tiny} tiny files"] = tiny_tree(data, tiny)
    if big_bytes:
        made[f"one {label(big_bytes)} tar"] = one_tar(os.path.join(data, f"real-one-tar-{big_bytes // 1024}k"),
                                                      ["/usr/lib", "/usr/share", "/usr/include", "/usr/bin"], big_bytes)
    return made


TINY_WORDS = [w.encode() for w in ("name", "value", "true", "false", "path", "/usr/lib", "size",
                                    "=", "\n", "# setting", "0", "1", "enable", "user", "id")]


def generated_tree(root, count, sizes):
    """`count` files of generated text, sizes drawn by `sizes(rng)`, a hundred to a directory."""
    def build(tree):
        rng = random.Random(count)
        for i in range(count):
            folder = os.path.join(tree, f"d{i // 100:05d}")
            if i % 100 == 0:
                os.makedirs(folder)
            size = sizes(rng)
            out = bytearray()
            while len(out) < size:
                out += rng.choice(TINY_WORDS) + b" "
            with open(os.path.join(folder, f"f{i:07d}.conf"), "wb") as f:
                f.write(bytes(out[:size]))
        return [f"{count} files"]
    return fixed_tree(root, build)


def tiny_tree(data, count):
    """`count` files of 20 to 400 bytes of text."""
    return generated_tree(os.path.join(data, f"tiny-{count}"), count, lambda rng: rng.randint(20, 400))


def even_tree(data, count, total):
    """`count` files that hold `total` bytes together, each within 20 % of the mean."""
    mean = total // count
    return generated_tree(os.path.join(data, f"even-{count}-{total // 1024}k"), count,
                          lambda rng: rng.randint(mean * 4 // 5, mean * 6 // 5))


def interleaved(commands, runs, before=None):
    """Each command of `commands` (label -> shell line) timed once per round, rounds in turn,
    so a change in the machine's load meets every command alike; label -> Measured medians."""
    samples = {label: [] for label in commands}
    for _ in range(runs):
        for label, command in commands.items():
            m = timed(command, 1, before.get(label) if before else None)
            samples[label].append(m)
    return {label: Measured(max(statistics.median(m.wall for m in ms), 0.005), statistics.median(m.cpu for m in ms),
                            max(m.rss for m in ms)) for label, ms in samples.items()}


def headers_and_paths(archive):
    """Bytes of the entry headers and paths, which the container keeps uncompressed."""
    import struct
    with open(archive, "rb") as f:
        data = f.read()
    at, total = 16, 0
    while at + 80 <= len(data):
        path_length, = struct.unpack_from("<H", data, at)
        if path_length == 0:
            break
        stored, = struct.unpack_from("<Q", data, at + 14)
        total += 80 + path_length
        at += 80 + path_length + stored
    return total


def tree_bytes(tree):
    return sum(os.path.getsize(os.path.join(h, n)) for h, _, ns in os.walk(tree) for n in ns)


def tar_of(parent, base):
    """tar of a tree in kvarc's order, names sorted: in the order the file system lists them,
    the peer's size follows how the directories happen to be laid out (on ext4, 2.4 % apart
    on /usr/include), which says nothing of either program."""
    return f"tar --sort=name -cf - -C {q(parent)} {q(base)}"


def real_table(kvarc, trees, work, runs, cores):
    print(f"\nReal data: median of {runs} interleaved run(s), {cores} cores; "
          "ratios against tar | plzip -6 (size), plzip -t (test), plzip -d | tar -x (extract); "
          "wall s / peak MiB")
    head = ("| data (fingerprint) | input MB | files | size | size less headers | create | test e0 | test e4 | "
            "extract e0 | extract e4 | e4 vs e0 test / extract | create MiB kvarc / plzip | met |")
    print(head)
    print("|" + "|".join("---" for _ in head.split("|")[1:-1]) + "|")
    for name, tree in trees.items():
        d = os.path.join(work, "real")
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        parent, base = os.path.split(tree)
        plz, kv0, kv4, zst = (os.path.join(d, n) for n in ("in.tar.lz", "a0.kvarc", "a4.kvarc", "in.tar.zst"))
        dest = os.path.join(d, "dest")
        clean = f"rm -rf {q(dest)} && mkdir {q(dest)}"
        # The large tar's commands take a minute each: one round of them.
        row_runs = 1 if name.startswith("one ") else runs
        create = interleaved({
            "plzip": f"{tar_of(parent, base)} | plzip -6 -c >{q(plz)}",
            "zstd": f"{tar_of(parent, base)} | zstd -3 -T0 -q -c >{q(zst)}",
            "e0": f"{q(kvarc)} -c -6 -e 0 -y {q(tree)} {q(kv0)}",
            "e4": f"{q(kvarc)} -c -6 -e 4 -y {q(tree)} {q(kv4)}",
        }, row_runs)
        test = interleaved({
            "plzip": f"plzip -t {q(plz)}",
            "e0": f"{q(kvarc)} -t {q(kv0)}",
            "e4": f"{q(kvarc)} -t {q(kv4)}",
        }, row_runs)
        extract = interleaved({
            "plzip": f"plzip -d -c {q(plz)} | tar -xf - -C {q(dest)}",
            "e0": f"{q(kvarc)} -d -y {q(kv0)} {q(dest)}",
            "e4": f"{q(kvarc)} -d -y {q(kv4)} {q(dest)}",
        }, row_runs, {"plzip": clean, "e0": clean, "e4": clean})
        size_plz, size_kv0 = os.path.getsize(plz), os.path.getsize(kv0)
        less = size_kv0 - headers_and_paths(kv0)
        files = sum(len(ns) for _, _, ns in os.walk(tree))
        original = tree_bytes(tree)
        compressed = name == "compressed"
        tiny = "tiny" in name
        size_ratio = size_kv0 / (original if compressed else size_plz)
        less_ratio = less / size_plz
        ratios = {
            "test": test["e0"].wall / test["plzip"].wall,
            "extract": extract["e0"].wall / extract["plzip"].wall,
            "test4": test["e4"].wall / test["e0"].wall,
            "extract4": extract["e4"].wall / extract["e0"].wall,
            "memory": create["e4"].rss / create["plzip"].rss,
        }
        speed_limit = 2.0 if tiny else 1.0
        checks = [ratios["test"] <= speed_limit, ratios["extract"] <= speed_limit,
                  test["e4"].wall / test["plzip"].wall <= speed_limit * 1.1,
                  ratios["test4"] <= 1.1, ratios["extract4"] <= 1.1, ratios["memory"] <= 1.1]
        if compressed:
            checks.append(size_ratio <= 1.01)
        elif not tiny:
            checks.append(less_ratio <= 1.03)
        size_text = (f"{size_ratio:.3f} of the input" if compressed else f"{size_ratio:.3f}") + \
            f" ({size_kv0} B; zstd -3 {os.path.getsize(zst) / size_plz:.3f})"
        print(f"| {name} ({FINGERPRINTS.get(tree, '-')}) | {original / 1e6:.1f} | {files} | {size_text} | {less_ratio:.3f} | "
              f"{create['e0'].wall / create['plzip'].wall:.3f} ({create['e0'].wall:.2f} s; zstd "
              f"{create['zstd'].wall:.2f} s) | {ratios['test']:.3f} ({test['e0'].wall:.2f} s) | "
              f"{test['e4'].wall / test['plzip'].wall:.3f} | {ratios['extract']:.3f} "
              f"({extract['e0'].wall:.2f} s) | {extract['e4'].wall / extract['plzip'].wall:.3f} | "
              f"{ratios['test4']:.3f} / {ratios['extract4']:.3f} | "
              f"{create['e4'].rss / 1024:.0f} / {create['plzip'].rss / 1024:.0f} | "
              f"{'yes' if all(checks) else 'NO'} |")


def flat_table(kvarc, data, work, counts, total=None):
    """create's peak memory for trees of tiny files (content growing with the count), or of
    `total` bytes spread over the count: it must not grow with the number of files."""
    if total:
        print(f"\nCreate's peak memory at a fixed {label(total)} of content by number of files "
              "(kvarc -c -6 -e 4; target: within 10 %)")
    else:
        print("\nCreate's peak memory by number of tiny files (kvarc -c -6 -e 4; target: within 10 %)")
    print("| files | kvarc MiB | tar + plzip -6 MiB | kvarc / first | kvarc s |")
    print("|---|---|---|---|---|")
    first = None
    for count in counts:
        tree = even_tree(data, count, total) if total else tiny_tree(data, count)
        parent, base = os.path.split(tree)
        archive = os.path.join(work, "flat.kvarc")
        kv = timed(f"{q(kvarc)} -c -6 -e 4 -y {q(tree)} {q(archive)}", 1)
        plz = timed(f"{tar_of(parent, base)} | plzip -6 -c >/dev/null", 1)
        first = first or kv.rss
        print(f"| {count} | {kv.rss / 1024:.0f} | {plz.rss / 1024:.0f} | {kv.rss / first:.3f} | {kv.wall:.2f} |")
        os.remove(archive)


def damaged_memory(kvarc, inputs, work, quick):
    """Peak memory of kvarc -t on one file of 1 GiB (the large input repeated), clean and with
    one flipped bit per 4 KiB that parity repairs: repaired pieces must not pile up."""
    d = os.path.join(work, "memory")
    os.makedirs(d, exist_ok=True)
    size = 4 * MIB if quick else 1024 * MIB
    source = os.path.join(d, "big.bin")
    with open(inputs[list(inputs)[-1]][0], "rb") as f:
        data = f.read()
    with open(source, "wb") as out:
        for at in range(0, size, len(data)):
            out.write(data[:size - at])
    archive, bad = os.path.join(d, "big.kvarc"), os.path.join(d, "bad.kvarc")
    subprocess.run([kvarc, "-c", "-0", "-e", "4", "-y", source, archive], check=True)
    damaged_copy(archive, bad, damage_spread(4096), 7)
    clean = timed(f"{q(kvarc)} -t {q(archive)}", 1)
    damaged = timed(f"{q(kvarc)} -t {q(bad)} 2>/dev/null || true", 1)
    print(f"\nPeak memory of kvarc -t on a {label(size)} file (-0 -e 4), clean and with 1 flipped bit per 4 KiB")
    print("| input | wall s | peak MiB |")
    print("|---|---|---|")
    for name, m in (("clean", clean), ("damaged, repaired", damaged)):
        print(f"| {name} | {m.wall:.2f} | {m.rss / 1024:.0f} |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kvarc")
    parser.add_argument("data")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--repair-only", action="store_true")
    parser.add_argument("--real-only", action="store_true")
    parser.add_argument("--real-mib", type=int, default=64)
    parser.add_argument("--tiny", type=int, default=100000)
    parser.add_argument("--flat", default="10000,100000,200000")
    parser.add_argument("--fixed", default="1000,10000,100000,1000000")
    parser.add_argument("--fixed-mib", type=int, default=64)
    parser.add_argument("--big-mib", type=int, default=1024)
    opts = parser.parse_args()
    runs = 1 if opts.quick else opts.runs
    # What the run may use: `taskset` narrows it for every command alike.
    cores = len(os.sched_getaffinity(0))
    os.makedirs(opts.data, exist_ok=True)
    inputs = {} if opts.real_only else make_inputs(opts.data, opts.quick)
    work = tempfile.mkdtemp(prefix="kvarc-bench-", dir=opts.data)
    try:
        with open("/proc/loadavg") as f:
            print(f"load average before the run: {' '.join(f.read().split()[:3])}")
        if opts.quick:
            print("quick run: the targets hold for the full sizes, not for these")
        if not opts.repair_only and not opts.real_only:
            print_speed(speed_table(opts.kvarc, inputs, work, runs, cores), cores, runs)
            damaged_memory(opts.kvarc, inputs, work, opts.quick)
        if not opts.repair_only:
            real_bytes = MIB // 2 if opts.quick else opts.real_mib * MIB
            tiny = 500 if opts.quick else opts.tiny
            big_bytes = 4 * MIB if opts.quick else opts.big_mib * MIB
            real_table(opts.kvarc, real_inputs(opts.data, real_bytes, tiny, big_bytes), work, runs, cores)
            counts = (200, 1000) if opts.quick else [int(c) for c in opts.flat.split(",") if c]
            flat_table(opts.kvarc, opts.data, work, counts)
            fixed = (100, 1000) if opts.quick else [int(c) for c in opts.fixed.split(",") if c]
            flat_table(opts.kvarc, opts.data, work, fixed, MIB if opts.quick else opts.fixed_mib * MIB)
        if opts.real_only:
            return 0
        # The repair runs take a slice of the first file: par2's search through a badly damaged
        # file costs seconds per MiB.
        repair_source = os.path.join(work, "repair-input.bin")
        with open(inputs[next(n for n in inputs if n.endswith(" file"))][0], "rb") as f, \
                open(repair_source, "wb") as out:
            out.write(f.read(MIB // 2 if opts.quick else 16 * MIB))
        repair_table(opts.kvarc, repair_source, work, 1 if opts.quick else 60,
                     (4,) if opts.quick else range(1, 8))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
