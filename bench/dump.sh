#!/usr/bin/env bash
# Dump speed and memory against xxd, hexdump, od and hexyl, all writing to /dev/null.
# Prints, per input, each tool's median time and byteowl's ratio to it, byteowl's peak RSS, the
# cost of the non-default paths, and the Windows build under Wine against the native one.
#
# usage: bench/dump.sh [RUNS]      (default 5 runs per command, interleaved by hyperfine)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
"$root/scripts/deps.sh" --bench >&2

cmake --preset linux -S "$root" >/dev/null
cmake --build "$root/build/linux" --target byteowl >/dev/null
cmake --preset windows -S "$root" >/dev/null
cmake --build "$root/build/windows" --target byteowl >/dev/null
byteowl="$root/build/linux/byteowl"

data="$root/build/bench-data"
mkdir -p "$data"
mib=$((64 * 1024 * 1024))
fill() {  # fill NAME: repeat standard input's bytes until the file holds 64 MiB
  local tmp="$data/$1.part"
  cat >"$tmp"
  while [ "$(stat -c %s "$tmp")" -lt "$mib" ]; do cat "$tmp" "$tmp" >"$tmp.2" && mv "$tmp.2" "$tmp"; done
  head -c "$mib" "$tmp" >"$data/$1" && rm -f "$tmp"
}
# The inputs are cut from longer streams, whose writers then stop on a closed pipe.
set +o pipefail
[ -f "$data/binaries" ] || find /usr/bin /usr/lib -type f -size +64k 2>/dev/null | sort | head -n 400 |
  xargs cat 2>/dev/null | head -c "$mib" | fill binaries
[ -f "$data/random" ] || head -c "$mib" /dev/urandom >"$data/random"
[ -f "$data/text" ] || find /usr/share/perl /usr/lib/python3 /usr/share/common-licenses -type f \
  \( -name '*.pm' -o -name '*.pod' -o -name '*.py' -o -path '*common-licenses*' \) 2>/dev/null |
  sort | head -n 4000 | xargs cat 2>/dev/null | head -c "$mib" | fill text
[ -f "$data/sparse-1g" ] || truncate -s 1G "$data/sparse-1g"
set -o pipefail

results="$data/results"
rm -rf "$results" && mkdir -p "$results"
measure() {  # measure TAG INPUT CMD...: hyperfine over the named commands on one input
  local tag="$1" input="$2"
  shift 2
  hyperfine --style none --warmup 1 --runs "$runs" --output null --export-json "$results/$tag.json" \
    "$@" >/dev/null 2>&1
}

for input in binaries random text; do
  f="$data/$input"
  measure "$input" "$f" -n byteowl "$byteowl --no-color $f" -n "xxd -g1" "xxd -g1 $f" \
    -n "hexdump -vC" "hexdump -vC $f" -n "od -A x -t x1z -v" "od -A x -t x1z -v $f" \
    -n "hexyl --color=never" "hexyl --color=never $f"
  measure "$input-paths" "$f" -n "width 16" "$byteowl $f" -n "width 64" "$byteowl --width 64 $f" \
    -n "offset 3, -n" "$byteowl --offset 3 -n 67000000 $f" -n "width 7" "$byteowl --width 7 $f"
done
measure sparse "$data/sparse-1g" -n byteowl "$byteowl $data/sparse-1g" -n "xxd -g1" "xxd -g1 $data/sparse-1g"
WINEDEBUG=-all /usr/lib/wine/wineserver -p >/dev/null 2>&1 || true
measure wine "$data/binaries" -n native "$byteowl $data/binaries" \
  -n "windows under wine" "env WINEDEBUG=-all /usr/lib/wine/wine64 $root/build/windows/byteowl.exe $data/binaries"
/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true

for input in binaries random text sparse-1g; do
  /usr/bin/time -f "%M" -o "$results/rss-$input" "$byteowl" "$data/$input" >/dev/null
done

/usr/bin/python3 "$root/bench/report.py" "$results"
