#!/usr/bin/env bash
# The code's habits, checked: clang-format's layout on every C++ file, and clang-tidy's checks
# (.clang-tidy) on src/ with the dev build's compile commands. Any difference or finding fails.
#   lint.sh BUILD_DIR [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: lint.sh BUILD_DIR [JOBS]}
jobs=${2:-$(nproc)}
[[ -f "$build/compile_commands.json" ]] || { echo "lint: $build/compile_commands.json: missing (configure the dev build first)" >&2; exit 2; }

mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
if ! clang-format-14 --dry-run --Werror "${files[@]}" 2>/tmp/lint-format.$$; then
  grep -oE '^[^:]+\.(cpp|h)' /tmp/lint-format.$$ | sort -u | sed 's/^/lint: not formatted: /'
  rm -f /tmp/lint-format.$$
  echo "lint: run clang-format-14 -i on the files above" >&2
  exit 1
fi
rm -f /tmp/lint-format.$$
echo "lint: ${#files[@]} files formatted as .clang-format says"

t=$(date +%s)
out=$(run-clang-tidy-14 -p "$build" -j "$jobs" -quiet "$PWD/src/" 2>&1 | sed 's/\x1b\[[0-9;]*m//g') || true
findings=$(grep -E '(warning|error): ' <<<"$out" | sort -u || true)
if [[ -n "$findings" ]]; then
  echo "$findings"
  echo "lint: clang-tidy: $(wc -l <<<"$findings") finding(s)" >&2
  exit 1
fi
echo "lint: clang-tidy clean on src/ in $(( $(date +%s) - t )) s"
