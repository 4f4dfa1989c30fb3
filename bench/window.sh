#!/usr/bin/env bash
# Builds the window benchmark against the native release build's libraries and prints its
# timings. Uses DISPLAY when set; otherwise starts a private Xvfb for the run.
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
