# Shared by scripts/fuzz and scripts/test: building and running the libFuzzer
# targets of fuzz/ (preset fuzz: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer).
# shellcheck shell=bash

KST_FUZZ_BUILD="$KST_ROOT/build/fuzz"

kst_fuzz_build() {
  cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "$(nproc)"
}

kst_fuzz_targets() {
  local source
  for source in "$KST_ROOT"/fuzz/*.cpp; do
    basename "$source" .cpp
  done
}

# The longest input a target is given: the differential targets compare with
# a backtracking engine and stay short; the readers get long values.
kst_fuzz_max_len() {
  case "$1" in
    differential_*) echo 2048 ;;
    settings_roundtrip) echo 65536 ;;
    *) echo 16384 ;;
  esac
}

# Runs one target for the given seconds. Its working corpus starts from the
# committed seeds and grows in the build folder; a crashing input is kept in
# build/fuzz/crashes/<target>. Prints one line of figures and appends them to
# build/fuzz/stats.tsv (target, seconds, runs). Fails on a crash.
kst_fuzz_run() {
  local target="$1" seconds="$2"
  local corpus="$KST_FUZZ_BUILD/corpus/$target" crashes="$KST_FUZZ_BUILD/crashes/$target"
  local log="$KST_FUZZ_BUILD/logs/$target.log"
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  cp -n "$KST_ROOT/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  local status=0
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
    "$KST_FUZZ_BUILD/targets/$target" -max_total_time="$seconds" -max_len="$(kst_fuzz_max_len "$target")" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" \
    >"$log" 2>&1 || status=$?
  local runs
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  printf '%s\t%s\t%s\n' "$target" "$seconds" "${runs:-0}" >>"$KST_FUZZ_BUILD/stats.tsv"
  if [ "$status" -ne 0 ]; then
    echo "fuzz $target: FAILED after ${runs:-?} runs; the input is in $crashes (log: $log)"
    grep -E 'ERROR|property does not hold|SUMMARY' "$log" | head -n 5
    return 1
  fi
  echo "fuzz $target: ${runs:-?} runs in $seconds s, no crash"
}
