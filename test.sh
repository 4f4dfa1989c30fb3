#!/usr/bin/env bash
# Installs what is missing, builds the native, Windows and sanitizer targets, and runs every
# test: native, sanitized, and under Wine. Ends with one line "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh || { echo "0 passed, 1 failed"; exit 1; }
. scripts/xvfb.sh

# The sources keep the one layout .clang-format describes: a test of its own in the count.
echo "== format: check" >&2
format_failed=0
./scripts/format.sh --check || format_failed=1

jobs=$(nproc)
reports=()
status=0
export WINEDEBUG=-all

# The tsan preset builds only the targets its build preset names: the threaded parts.
for preset in linux windows asan tsan; do
  echo "== $preset: build" >&2
  if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs"; }; then
    echo "build of $preset failed" >&2
    status=1
    continue
  fi
done

xvfb_start
# One persistent wineserver for the whole run, so each Windows process starts quickly. Wine's
# first process also starts its background services, which inherit that process's standard
# streams and keep them open: started here on /dev/null, they cannot hold a test's pipes open
# and leave ctest waiting for an end of file that never comes.
/usr/lib/wine/wineserver -p >/dev/null 2>&1 || true
/usr/lib/wine/wine64 cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
trap 'xvfb_stop; /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT

for preset in linux windows asan tsan; do
  [ -f "build/$preset/CTestTestfile.cmake" ] || continue
  echo "== $preset: test" >&2
  report="build/$preset/ctest-report.xml"
  rm -f "$report"
  # Whole outputs in the report: ctest keeps only the first kilobyte of a passing test's output
  # otherwise, and the test counts stand at the end. A test that fails is run once more: the
  # window tests race the screenshot timer when the machine is loaded (seen with the sanitizer
  # build and under Wine); a real fault fails both times.
  ctest --preset "$preset" -j "$jobs" --output-junit ctest-report.xml --repeat until-pass:2 \
    --test-output-size-passed 8000000 --test-output-size-failed 8000000 || status=1
  [ -f "$report" ] && reports+=("$report")
done

summary=$(/usr/bin/python3 scripts/count_results.py "${reports[@]}")
echo "$summary" | head -n -1 >&2
echo "format check: $((1 - format_failed)) passed, $format_failed failed" >&2
line=$(echo "$summary" | tail -n 1)
passed=$(echo "$line" | awk '{print $1}')
failed=$(echo "$line" | awk '{print $3}')
passed=$((passed + 1 - format_failed))
failed=$((failed + format_failed))
line="$passed passed, $failed failed"
if [ "$status" -ne 0 ] && [ "${failed:-0}" -eq 0 ]; then
  line=$(echo "$line" | awk '{print $1" passed, 1 failed"}')
fi
echo "$line"
[ "$status" -eq 0 ] && [ "${failed:-1}" -eq 0 ]
