#!/usr/bin/env bash
# Regenerates the README's pictures of the window with byteowl's own --screenshot: the plain
# window and the same window in a dark theme, both showing the example data of the launch.
#
# usage: scripts/screenshots.sh [BINARY]   (default: build/linux/byteowl, built when missing)
# Uses DISPLAY when set; otherwise starts a private Xvfb for the run.
set -euo pipefail
cd "$(dirname "$0")/.."

binary=${1:-build/linux/byteowl}
if [ ! -x "$binary" ]; then
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target byteowl >/dev/null
fi
binary=$(realpath "$binary")

if [ -z "${DISPLAY:-}" ]; then
  . scripts/xvfb.sh
  xvfb_start
  trap xvfb_stop EXIT
fi

mkdir -p docs/screenshots
shoot() {
  local name=$1
  shift
  # The window starts without arguments; the environment must not choose a theme or mode.
  env -u WRENFOLD_THEME -u WRENFOLD_ROUNDED -u WRENFOLD_RENDER_MODE -u WRENFOLD_NO_CACHE \
    "$binary" --quiet "$@" --screenshot "docs/screenshots/$name.png" >/dev/null
  echo "docs/screenshots/$name.png"
}
shoot window
shoot window-dark --theme github-dark

# The same window from the Windows build, under Wine, when that build exists.
windows_binary=build/windows/byteowl.exe
if [ -f "$windows_binary" ]; then
  env -u WRENFOLD_THEME -u WRENFOLD_ROUNDED -u WRENFOLD_RENDER_MODE -u WRENFOLD_NO_CACHE \
    WINEDEBUG=-all /usr/lib/wine/wine64 "$windows_binary" --quiet \
    --screenshot docs/screenshots/window-windows.png </dev/null >/dev/null
  echo "docs/screenshots/window-windows.png"
fi
