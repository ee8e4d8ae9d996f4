#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ for a while, by hand:
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# SECONDS_PER_TARGET defaults to 300; the targets default to all of them. Each
# target starts from its seed corpus (fuzz/corpus/<target>, never written to)
# plus what earlier runs found (build-fuzz/corpus/<target>). Crashes land in
# build-fuzz/artifacts/<target>/; copy one to fuzz/regressions/<target>/ once
# it is understood. Runs under `nice -n 19`: the machine is shared.
# Environment: FUZZ_JOBS (parallel workers per target, default 1),
# FUZZ_MAX_LEN (longest input, default 4096), BUILD_DIR (default build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-300}"
shift || true
build="${BUILD_DIR:-build-fuzz}"
all=(fuzz_decode_text fuzz_drop_payload fuzz_clean_text fuzz_clean_subtitles)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DPREVADEL_FUZZ=ON -DPREVADEL_BUILD_TESTS=OFF -DPREVADEL_BUILD_BENCH=OFF >/dev/null
nice -n 19 cmake --build "$build" -j2 --target "${targets[@]}"

status=0
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  art="$build/artifacts/$t"
  mkdir -p "$work" "$art"
  extra=()
  [ -f "fuzz/$t.dict" ] && extra+=(-dict="fuzz/$t.dict")
  jobs="${FUZZ_JOBS:-1}"
  [ "$jobs" -gt 1 ] && extra+=(-jobs="$jobs" -workers="$jobs")
  echo "== $t: ${secs}s"
  start=$SECONDS
  if ! nice -n 19 "$build/fuzz/$t" "$work" "fuzz/corpus/$t" "${extra[@]}" \
      -max_total_time="$secs" -max_len="${FUZZ_MAX_LEN:-4096}" -timeout=20 \
      -rss_limit_mb=2048 \
      -artifact_prefix="$art/" -print_final_stats=1 2>"$build/$t.log"; then
    status=1
    echo "   FOUND something: see $build/$t.log and $art/"
  fi
  grep -E '^(stat::number_of_executed_units|stat::new_units_added|#[0-9]+ +DONE)' "$build/$t.log" | sed 's/^/   /' || true
  echo "   $((SECONDS - start))s, corpus $(ls "$work" | wc -l) inputs"
done
exit $status
