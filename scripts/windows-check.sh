#!/usr/bin/env bash
# CI stage: the Windows build. Builds the dependencies (cached), cross-builds
# the programs and the Windows tests, runs the cleaning, files, cli and window
# suites and the Windows suite (platform, companion, window) under Wine + Xvfb,
# compares the companion's output with the Linux build's on the same inputs
# (line ends aside), and packs the zip and the installer (which
# scripts/windows-installer-check.sh, the next stage, tests). Prints
# "[stage] windows: N s".
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
built="$(PREVADEL_WIN_TESTS=ON scripts/windows-build.sh)"
mapfile -t artifacts <<<"$built"
prefix="$(scripts/windows-deps.sh 2>/dev/null)"
export PREVADEL_WIN_DEPS="$prefix"

# A test that runs for five minutes under Wine has hung (the longest takes
# seconds): it fails rather than holding the whole run.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build-win --output-on-failure --timeout 300 -j1

# The same bytes as on Linux: every input of the comparison folder, cleaned
# by both companions with each option set.
linux_clean=build/src/cli/prevadel-clean
if [ ! -x "$linux_clean" ]; then
  cmake -S . -B build >/dev/null
  cmake --build build -j2 --target prevadel-clean >/dev/null
fi
win_clean=build-win/src/cli/prevadel-clean.exe
compared=0
for input in tests/windows/same-output/*; do
  for options in "" "--rule=marks" "--no-squeeze --mode=end --keep-punct" "--no-break"; do
    # shellcheck disable=SC2086
    expected="$("$linux_clean" $options <"$input" | od -An -tx1)"
    # shellcheck disable=SC2086
    got="$(timeout 300 scripts/wine-run.sh "$win_clean" $options <"$input" | tr -d '\r' | od -An -tx1)"
    if [ "$expected" != "$got" ]; then
      echo "windows: prevadel-clean $options < $input differs from the Linux build" >&2
      exit 1
    fi
    compared=$((compared + 1))
  done
done
echo "windows: the companion's output equals Linux's in $compared runs"
ls -l "${artifacts[@]}"
# The persistent server of Prevadel's prefix (scripts/wine-env.sh) ends with
# the stage: left running, it keeps polling.
(. scripts/wine-env.sh && wineserver -k) 2>/dev/null || true
echo "[stage] windows: $((SECONDS - start)) s"
