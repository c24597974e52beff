#!/usr/bin/env bash
# The long options a program's --help lists and those its manual page lists
# must be the same set.
#   check-manual.sh PROGRAM MANUAL_PAGE
set -euo pipefail
program=$1
page=$2
from_help=$("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
from_page=$(sed 's/\\-/-/g; s/\\f[BIR]//g' "$page" | grep -E '^(\.TP|\.B|-)' -A1 | grep -o -- '--[a-z][a-z-]*' | sort -u)
if [ "$from_help" != "$from_page" ]; then
  echo "options in --help and in $(basename "$page") differ:"
  diff <(echo "$from_help") <(echo "$from_page") || true
  exit 1
fi
echo "$(echo "$from_help" | wc -l) options agree"
