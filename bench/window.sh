#!/usr/bin/env bash
# Builds the window benchmark against the native release build's libraries and prints its
# timings; with --wine, also the same benchmark built for Windows on our own layer, run under
# Wine, and a table of each figure on both builds with the Windows/native ratio. Each build runs
# ROUNDS times, the two alternating, and each figure is the median over the rounds: on a shared
# machine one process in a few runs at half speed. Uses DISPLAY when set; otherwise starts a
# private Xvfb for the run.
#
# usage: bench/window.sh [--wine] [ROUNDS]      (default 5 rounds with --wine, else 1)
set -euo pipefail
cd "$(dirname "$0")/.."
wine=false
if [ "${1:-}" = "--wine" ]; then
  wine=true
  shift
fi
rounds="${1:-$($wine && echo 5 || echo 1)}"

build=build/bench-window
cmake --preset linux -B "$build" >/dev/null
cmake --build "$build" --target byteowl_app >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O2 -DNDEBUG -Wall -Wextra -Werror -I. -o "$out/window_bench" \
  bench/window_bench.cpp "$build/app/libbyteowl_app.a" "$build/toolkit/libbyteowl_toolkit.a" \
  "$build/kvarcwrap/libkvarcwrap.a" "$build/runtime/libbyteowl_runtime.a" -lX11 -pthread

if $wine; then
  wbuild=build/bench-window-win
  cmake --preset windows -B "$wbuild" >/dev/null
  cmake --build "$wbuild" --target byteowl_app >/dev/null
  x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -DNDEBUG -Wall -Wextra -Werror -I. -static \
    -o "$out/window_bench.exe" bench/window_bench.cpp "$wbuild/app/libbyteowl_app.a" \
    "$wbuild/toolkit/libbyteowl_toolkit.a" "$wbuild/kvarcwrap/libkvarcwrap.a" \
    "$wbuild/runtime/libbyteowl_runtime.a" "$wbuild/xwin32/libxwin32.a" -lgdi32 -luser32 -lkernel32
fi

if [ -z "${DISPLAY:-}" ]; then
  . scripts/xvfb.sh
  xvfb_start
  trap 'xvfb_stop; rm -rf "$out"' EXIT
fi
for round in $(seq 1 "$rounds"); do
  "$out/window_bench" >"$out/native.$round"
  if $wine; then
    WINEDEBUG=-all /usr/lib/wine/wine64 "$out/window_bench.exe" >"$out/windows.$round"
  fi
done
echo "Linux build on libX11 (round 1):"
cat "$out/native.1"
if $wine; then
  echo
  echo "Windows build under Wine (round 1):"
  cat "$out/windows.1"
  echo
  python3 bench/window_compare.py "$out"
fi
