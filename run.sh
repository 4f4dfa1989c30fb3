#!/usr/bin/env bash
# Builds the native binary (installing what is missing) and runs it with the given arguments;
# with none, it dumps the sample file that ships with the repository.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/deps.sh" >&2
cmake --preset linux -S "$root" >/dev/null
cmake --build "$root/build/linux" -j "$(nproc)" --target byteowl >/dev/null
if [ $# -eq 0 ]; then
  set -- "$root/examples/sample.bin"
fi
exec "$root/build/linux/byteowl" "$@"
