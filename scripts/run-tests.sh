#!/usr/bin/env bash
# Runs every test of the already configured build in ./build, then configures
# and runs two more builds of its own (sanitizers, fuzzing; see below). The UI
# tests need an X display, so without one the whole run goes under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
jobs="$(nproc 2>/dev/null || echo 2)"
# No test takes a minute even under the sanitizers: one that runs for five
# has hung, and fails rather than holding the whole run.
timeout=300
ctest --test-dir build --output-on-failure --timeout "$timeout" -j"$jobs"

# The tests of unreadable files and folders skip themselves under root, who
# reads everything. Run as root (as CI is), they run once more as the
# unprivileged user "nobody", when that user can reach the build.
if [ "$(id -u)" = 0 ]; then
  as_nobody=(runuser -u nobody -- env HOME=/tmp TMPDIR=/tmp)
  if id nobody >/dev/null 2>&1 && "${as_nobody[@]}" test -x build/tests/cli/cli_tests; then
    for suite in build/tests/cli/cli_tests build/tests/files/files_tests; do
      "${as_nobody[@]}" "$suite" --gtest_filter='*Unreadable*' --gtest_brief=1
    done
    "${as_nobody[@]}" xvfb-run -a -s "-screen 0 1280x1024x24" \
      build/tests/ui/ui_tests --gtest_filter='*Unreadable*' --gtest_brief=1
  else
    echo "note: the tests of unreadable files ran as root only, skipped (user nobody cannot reach build/)"
  fi
fi

# Two more stages after the normal run (PREVADEL_QUICK=1 skips them): the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer (any report
# fails), then a short fixed run of every fuzz target over its seed corpus.
# Each stage prints how long it took.
echo "[stage] tests: $SECONDS s"
[ "${PREVADEL_QUICK:-0}" = 1 ] && exit 0
timed() {
  local name="$1" start=$SECONDS
  shift
  "$@"
  echo "[stage] $name: $((SECONDS - start)) s"
}
sanitizer_stage() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPREVADEL_SANITIZE=ON \
    -DPREVADEL_BUILD_BENCH=OFF >/dev/null
  cmake --build build-asan -j"$jobs"
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0" \
    ctest --test-dir build-asan --output-on-failure --timeout "$timeout" -j"$jobs"
}
fuzz_smoke_stage() {
  cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DPREVADEL_FUZZ=ON -DPREVADEL_BUILD_TESTS=OFF -DPREVADEL_BUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j"$jobs" --target fuzz_all
  local t scratch inputs
  for t in fuzz_decode_text fuzz_drop_payload fuzz_clean_text fuzz_clean_subtitles; do
    scratch="$(mktemp -d)"
    inputs=("fuzz/corpus/$t")
    [ -d "fuzz/regressions/$t" ] && inputs+=("fuzz/regressions/$t")
    # New inputs go to the scratch directory, never into the repository.
    if ! build-fuzz/fuzz/"$t" "$scratch" "${inputs[@]}" -dict="fuzz/$t.dict" \
        -runs="${FUZZ_SMOKE_RUNS:-100000}" -max_len=4096 -seed=1 -timeout=20 \
        -artifact_prefix="$scratch/" >"$scratch.log" 2>&1; then
      tail -n 60 "$scratch.log"
      echo "fuzz smoke: $t failed" >&2
      return 1
    fi
    echo "fuzz smoke: $t $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second\(s\)' "$scratch.log")"
    rm -rf "$scratch" "$scratch.log"
  done
}
timed sanitizer sanitizer_stage
timed fuzz-smoke fuzz_smoke_stage
