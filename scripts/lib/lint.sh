# Shared by the project's scripts: the checks reviewers make, run by
# scripts/test. Both fail on any finding.
# shellcheck shell=bash

# The folders whose C++ sources are formatted and linted.
KST_LINT_FOLDERS=(src tests bench fuzz)

kst_lint_sources() {
  git -C "$KST_ROOT" ls-files --cached --others --exclude-standard -- "${KST_LINT_FOLDERS[@]}" |
    grep -E '\.(cpp|h)$'
}

# clang-format with the repository's .clang-format, changing nothing.
kst_format_check() {
  local files
  mapfile -t files < <(kst_lint_sources)
  (cd "$KST_ROOT" && clang-format --dry-run --Werror "${files[@]}")
}

# clang-tidy with the repository's .clang-tidy over every source of the
# native build's compile commands (the Hub, its tests and benchmarks, not
# GoogleTest). Prints the findings; fails when there is any.
kst_tidy_check() {
  local build="$KST_ROOT/build/linux" log
  if [ ! -f "$build/compile_commands.json" ]; then
    echo "clang-tidy: no compile commands in $build (configure the linux preset first)" >&2
    return 1
  fi
  log="$build/clang-tidy.log"
  run-clang-tidy -p "$build" -j "$(nproc)" -quiet "^$KST_ROOT/(src|tests|bench)/" >"$log" 2>&1
  if grep -E '(warning|error): ' "$log" | grep -v 'warnings generated' >/dev/null; then
    grep -E '(warning|error): ' "$log" | sort -u
    return 1
  fi
  return 0
}
