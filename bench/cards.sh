#!/usr/bin/env bash
# Builds the card benchmark straight from the sources and prints its timings. Uses DISPLAY
# when set; otherwise starts a private Xvfb for the run.
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O2 -DNDEBUG -Wall -Wextra -Werror -I. -o "$out/cards_bench" bench/cards_bench.cpp \
  toolkit/caches.cpp toolkit/card_draw.cpp toolkit/card_render.cpp toolkit/rounded.cpp \
  runtime/design.cpp -lX11

if [ -z "${DISPLAY:-}" ]; then
  . scripts/xvfb.sh
  xvfb_start
  trap 'xvfb_stop; rm -rf "$out"' EXIT
fi
"$out/cards_bench"
