#!/usr/bin/env bash
# Installs what the build and the tests need, and nothing that is already there.
# Safe to run again: every step checks before it acts.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  libx11-dev libx11-doc
  googletest
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine64
  xvfb xauth x11-utils xfonts-base xdotool imagemagick python3-xlib
  bsdextrautils xxd python3
  clang libclang-rt-14-dev tar gzip zip unzip
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(hexyl hyperfine time coreutils)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq >/dev/null
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine builds its prefix on first start; doing it here keeps that cost and its chatter out of the tests.
prefix="${WINEPREFIX:-$HOME/.wine}"
if [ ! -f "$prefix/system.reg" ]; then
  echo "deps: creating the Wine prefix" >&2
  WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
  WINEDEBUG=-all /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
fi
