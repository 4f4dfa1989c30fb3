#!/usr/bin/env bash
# Lays out the tree's C++ sources with .clang-format.
#   format.sh          rewrites, in place, every source whose layout differs
#   format.sh --check  changes nothing; names each line that differs and fails if there is one
set -euo pipefail
cd "$(dirname "$0")/.."

# .clang-format is written for clang-format 14: other versions break some lines elsewhere.
tool=clang-format-14
command -v "$tool" >/dev/null || tool=clang-format

# Our sources are the tracked ones; build/ holds generated files and other projects' sources.
patterns=('*.cpp' '*.hpp' '*.h' '*.inc')
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- "${patterns[@]}" ':!:build/')
else
  mapfile -t files < <(find . -path ./build -prune -o -type f \
    \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.inc' \) -print | sort)
fi

if [ "${1:-}" = "--check" ]; then
  # One line per file that differs, with the number of places, rather than every place.
  if ! report=$("$tool" --dry-run -Werror "${files[@]}" 2>&1); then
    differ=$(echo "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p')
    if [ -n "$differ" ]; then
      echo "$differ" | uniq -c >&2
      echo "format: places that differ from .clang-format, per file; scripts/format.sh lays them out" >&2
    else
      echo "$report" >&2
    fi
    exit 1
  fi
else
  "$tool" -i "${files[@]}"
fi
