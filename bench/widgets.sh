#!/usr/bin/env bash
# Builds the text-view benchmark straight from the sources and prints its timings. Uses
# DISPLAY when set; otherwise starts a private Xvfb for the run.
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
g++ -std=c++20 -O2 -DNDEBUG -Wall -Wextra -Werror -I. -o "$out/widgets_bench" bench/widgets_bench.cpp \
  toolkit/caches.cpp toolkit/card_draw.cpp toolkit/card_render.cpp toolkit/draw.cpp \
  toolkit/rounded.cpp toolkit/style.cpp toolkit/text_view_edit.cpp toolkit/text_view_lines.cpp \
  toolkit/widget_head.cpp toolkit/widget_metrics.cpp toolkit/widget_paint.cpp \
  toolkit/widget_style.cpp toolkit/widget_text_view.cpp runtime/design.cpp runtime/theme.cpp -lX11

if [ -z "${DISPLAY:-}" ]; then
  . scripts/xvfb.sh
  xvfb_start
  trap 'xvfb_stop; rm -rf "$out"' EXIT
fi
"$out/widgets_bench"
