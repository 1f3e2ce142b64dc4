#!/usr/bin/env bash
# The code's habits, checked: clang-format's layout on every C++ file, and clang-tidy's checks
# (.clang-tidy) on src/ with the dev build's compile commands. Any difference or finding fails.
#   lint.sh --format          the layout alone (seconds; a ctest runs it)
#   lint.sh BUILD_DIR [JOBS]  the layout, then clang-tidy (minutes: make lint)
set -euo pipefail
cd "$(dirname "$0")/.."

format() {
  mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
  local out
  if ! out=$(clang-format-14 --dry-run --Werror "${files[@]}" 2>&1); then
    grep -oE '^[^:]+\.(cpp|h)' <<<"$out" | sort -u | sed 's/^/lint: not formatted: /'
    echo "lint: run clang-format-14 -i on the files above" >&2
    exit 1
  fi
  echo "lint: ${#files[@]} files formatted as .clang-format says"
}

if [[ "${1:-}" == "--format" ]]; then
  format
  exit 0
fi
build=${1:?usage: lint.sh --format | lint.sh BUILD_DIR [JOBS]}
jobs=${2:-$(nproc)}
[[ -f "$build/compile_commands.json" ]] || { echo "lint: $build/compile_commands.json: missing (configure the dev build first)" >&2; exit 2; }
format

t=$(date +%s)
out=$(run-clang-tidy-14 -p "$build" -j "$jobs" -quiet "$PWD/src/" 2>&1 | sed 's/\x1b\[[0-9;]*m//g') || true
findings=$(grep -E '(warning|error): ' <<<"$out" | sort -u || true)
if [[ -n "$findings" ]]; then
  echo "$findings"
  echo "lint: clang-tidy: $(wc -l <<<"$findings") finding(s)" >&2
  exit 1
fi
echo "lint: clang-tidy clean on src/ in $(( $(date +%s) - t )) s"
