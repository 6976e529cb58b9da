#!/usr/bin/env bash
# Formats every C++ source of the project with .clang-format (clang-format from Debian).
#
#   scripts/format.sh          rewrites the files in place
#   scripts/format.sh --check  lists the files that are not formatted and exits 1 if any
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$fmt" ]; then
  echo "format.sh: clang-format is not installed (apt-get install clang-format)" >&2
  exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  "$fmt" --dry-run --Werror "${files[@]}" 2>&1 | grep -o '^[^:]*' | sort -u || true
  "$fmt" --dry-run --Werror "${files[@]}" >/dev/null 2>&1
else
  "$fmt" -i "${files[@]}"
fi
