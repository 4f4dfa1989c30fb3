#!/usr/bin/env bash
# The archiver against its peers: kvarc's create, test and extract against the ideal split of
# single-threaded lzip over every core and against tar with plzip, archive sizes, the cost of
# parity, peak memory (of a clean and of a damaged 1 GiB file too), the same on real data (trees
# copied from the machine's own files, a tree of tiny files and one large tar), create's memory by
# number of files, growing and at a fixed total, and a repair table against
# lziprecover and par2 on the same damage.
#
# usage: bench/kvarc.sh [--quick] [--repair-only | --real-only] [--real-mib M] [--tiny N]
#                       [--flat N,N,...] [--fixed N,N,...] [--fixed-mib M] [--big-mib M] [RUNS]
#   --quick         inputs of a few hundred KiB and one run each: checks that the script works
#   --repair-only   the repair table alone
#   --real-only     the real data and memory tables alone
#   --real-mib M    MiB of each real tree (default 64; the trees are built once per size)
#   --tiny N        files in the tree of tiny files (default 100000)
#   --flat LIST     file counts of the memory table (default 10000,100000,200000)
#   --fixed LIST    file counts of the memory table at a fixed total (default 1000,10000,100000,1000000)
#   --fixed-mib M   MiB of that total (default 64)
#   --big-mib M     MiB of the one large tar of the machine's files (default 1024; 0: no such row)
#   RUNS            runs per command for the median (default 3)
# The full run generates a 64 MiB tree, a 64 MiB and a 256 MiB file and the real trees under
# build/bench/kvarc once and takes several minutes; run it on an otherwise idle machine, or on
# cores of its own: `taskset -c 12-14 bench/kvarc.sh` holds every command, peers and kvarc alike,
# to the same cores.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
quick=()
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=(--quick) ;;
    --repair-only|--real-only) only+=("$1") ;;
    --real-mib|--tiny|--flat|--fixed|--fixed-mib|--big-mib) only+=("$1" "$2"); shift ;;
    *) break ;;
  esac
  shift
done
runs="${1:-3}"
"$root/scripts/deps.sh" --bench >&2

cmake --preset linux -S "$root" >/dev/null
cmake --build "$root/build/linux" --target kvarc >/dev/null
data="$root/build/bench/kvarc"
[ ${#quick[@]} -eq 0 ] || data="$(mktemp -d /tmp/kvarc-bench-quick-XXXXXX)"
status=0
/usr/bin/python3 "$root/bench/kvarc_bench.py" "$root/build/linux/kvarc" "$data" --runs "$runs" \
  "${quick[@]}" "${only[@]}" || status=$?
[ ${#quick[@]} -eq 0 ] || rm -rf "$data"
exit "$status"
