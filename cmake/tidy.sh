#!/bin/sh
# Usage: tidy.sh CLANG_TIDY BUILD_DIR SOURCE...
# clang-tidy on each source, as many at once as nproc allows (each takes
# hundreds of megabytes), saying only what is wrong: clang-tidy's count of
# warnings generated, which its filters then hide, is left out.
# The exit status is clang-tidy's: 0 only where every source is clean.
set -u
tidy=$1
build=$2
shift 2
said=$(mktemp) || exit 2
trap 'rm -f "$said"' EXIT
printf '%s\n' "$@" | xargs -P "$(nproc)" -n 1 "$tidy" --quiet -p "$build" >"$said" 2>&1
status=$?
grep -v -E '^[0-9]+ warnings? generated\.$' "$said"
exit $status
