#!/bin/sh
# Usage: run-transcript.sh PROGRAM CASE [FAULT_LIBRARY]
# Feeds CASE.in to PROGRAM and compares, byte for byte, its standard output with
# CASE.out, its standard error with CASE.err (empty when there is no such file)
# and its exit status with CASE.status (0 when there is no such file).
# Where CASE.fault exists, FAULT_LIBRARY (built from fault.cpp) is preloaded to
# make the call it names fail ("read 2 EIO", say); such a case needs the
# library.
# QUORVALE_EMULATOR, where set, is the command that runs PROGRAM (a program
# built for another architecture, run under qemu).
set -u
program=$1
case=$2
fault_library=${3-}
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

if [ -f "$case.fault" ]; then
  if [ -z "$fault_library" ]; then
    echo "$case.fault: no fault library given"
    exit 2
  fi
  # A program built with AddressSanitizer needs its runtime loaded first.
  sanitizer_runtime=$(ldd "$program" 2>/dev/null | awk '/libasan/ { print $3 }')
  # Read before the command, so that nothing but the program itself gets the
  # library preloaded.
  request=$(cat "$case.fault")
  LD_PRELOAD="${sanitizer_runtime:+$sanitizer_runtime }$fault_library" \
    QUORVALE_FAULT=$request \
    ${QUORVALE_EMULATOR-} "$program" <"$case.in" >"$work/out" 2>"$work/err"
else
  ${QUORVALE_EMULATOR-} "$program" <"$case.in" >"$work/out" 2>"$work/err"
fi
status=$?

expected_status=0
if [ -f "$case.status" ]; then
  expected_status=$(cat "$case.status")
fi
expected_err=$work/no-err
: >"$expected_err"
if [ -f "$case.err" ]; then
  expected_err=$case.err
fi

failed=0
if ! cmp "$case.out" "$work/out"; then
  echo "standard output differs (expected, then actual; cat -A shows line ends):"
  diff "$case.out" "$work/out" | cat -A | head -n 40
  failed=1
fi
if ! cmp "$expected_err" "$work/err"; then
  echo "standard error differs; it was:"
  cat -A "$work/err" | head -n 10
  failed=1
fi
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  failed=1
fi
exit $failed
