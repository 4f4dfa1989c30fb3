#!/usr/bin/env bash
# Builds the window benchmark against the native release build's libraries and prints its
# timings; with --wine, also the same benchmark built for Windows on our own layer and run
# under Wine. Uses DISPLAY when set; otherwise starts a private Xvfb for the run.
#
# usage: bench/window.sh [--wine]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/bench-window
cmake --preset linux -B "$build" >/dev/null
cmake --build "$build" --target byteowl_app >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O2 -DNDEBUG -Wall -Wextra -Werror -I. -o "$out/window_bench" \
  bench/window_bench.cpp "$build/app/libbyteowl_app.a" "$build/toolkit/libbyteowl_toolkit.a" \
  "$build/kvarcwrap/libkvarcwrap.a" "$build/runtime/libbyteowl_runtime.a" -lX11 -pthread

if [ -z "${DISPLAY:-}" ]; then
  . scripts/xvfb.sh
  xvfb_start
  trap 'xvfb_stop; rm -rf "$out"' EXIT
fi
"$out/window_bench"
if [ "${1:-}" = "--wine" ]; then
  wbuild=build/bench-window-win
  cmake --preset windows -B "$wbuild" >/dev/null
  cmake --build "$wbuild" --target byteowl_app >/dev/null
  x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -DNDEBUG -Wall -Wextra -Werror -I. -static \
    -o "$out/window_bench.exe" bench/window_bench.cpp "$wbuild/app/libbyteowl_app.a" \
    "$wbuild/toolkit/libbyteowl_toolkit.a" "$wbuild/kvarcwrap/libkvarcwrap.a" \
    "$wbuild/runtime/libbyteowl_runtime.a" "$wbuild/xwin32/libxwin32.a" -lgdi32 -luser32 -lkernel32
  echo
  echo "Windows build under Wine:"
  WINEDEBUG=-all /usr/lib/wine/wine64 "$out/window_bench.exe"
fi
