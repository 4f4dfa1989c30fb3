#!/usr/bin/env bash
# Installs what the build and the tests need, and nothing that is already there.
# Safe to run again: every step checks before it acts.
#   deps.sh            the builds, the tests and the release packages (./test.sh)
#   deps.sh --native   only the native program's build (./run.sh): no test, Wine or package tools
#   deps.sh --bench    all of the first, and the benchmarks' peers
set -euo pipefail

native=(cmake ninja-build g++ pkg-config libx11-dev liblz-dev)
packages=(
  cmake ninja-build g++ make pkg-config
  libx11-dev libx11-doc
  googletest
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine64
  xvfb xauth x11-utils xfonts-base xdotool xclip imagemagick python3-xlib
  bsdextrautils xxd python3
  clang libclang-rt-14-dev clang-format-14 tar gzip zip unzip
  liblz-dev xz-utils
  dpkg-dev debhelper devscripts desktop-file-utils lintian file man-db
)
if [ "${1:-}" = "--native" ]; then
  packages=("${native[@]}")
elif [ "${1:-}" = "--bench" ]; then
  packages+=(hexyl hyperfine time coreutils lzip plzip lziprecover par2 zstd)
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

[ "${1:-}" != "--native" ] || exit 0

# Wine builds its prefix on first start; doing it here keeps that cost and its chatter out of the tests.
prefix="${WINEPREFIX:-$HOME/.wine}"
if [ ! -f "$prefix/system.reg" ]; then
  echo "deps: creating the Wine prefix" >&2
  WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
  WINEDEBUG=-all /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
fi

# The Windows build links lzlib statically, compiled from Debian's source package of it; the
# Linux build uses the system's shared liblz. Source packages need a deb-src entry.
root="$(cd "$(dirname "$0")/.." && pwd)"
lzlib_dir="$root/build/deps/lzlib"
if [ ! -f "$lzlib_dir/lzlib.c" ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  if ! grep -qsE '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources \
     && ! grep -qsE '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
    echo "deps: adding a deb-src entry for Debian's source packages" >&2
    sed -n '/^Types: deb$/,/^$/{s/^Types: deb$/Types: deb-src/;p}' /etc/apt/sources.list.d/debian.sources \
      | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/byteowl-src.sources >/dev/null
    "${sudo_cmd[@]}" apt-get update -qq >/dev/null
  fi
  echo "deps: fetching lzlib's source package" >&2
  download=$(mktemp -d)
  (cd "$download" && apt-get source -qq --download-only lzlib >/dev/null 2>&1)
  mkdir -p "$lzlib_dir"
  tar -xf "$download"/lzlib_*.orig.tar.* -C "$lzlib_dir" --strip-components=1
  rm -rf "$download"
fi
