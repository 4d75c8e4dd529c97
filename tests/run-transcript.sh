#!/bin/sh
# Usage: run-transcript.sh PROGRAM CASE [FAULT_LIBRARY]
# Feeds CASE.in to PROGRAM and compares, byte for byte, its standard output with
# CASE.out, its standard error with CASE.err (empty when there is no such file)
# and its exit status with CASE.status (0 when there is no such file). A case
# named GROUP.VARIANT without a CASE.out of its own shares GROUP.out,
# GROUP.err and GROUP.status with the other variants of its group.
# Where CASE.fault exists, FAULT_LIBRARY (built from fault.cpp) is preloaded to
# make the call it names fail ("read 2 EIO", say); such a case needs the
# library.
# QUORVALE_EMULATOR, where set, is the command that runs PROGRAM (a program
# built for another architecture, run under qemu); QUORVALE_PRELOAD_FIRST, a
# library that must be loaded before the fault library (the sanitizer's).
# QUORVALE_NEWLINES=crlf, for a program built for Windows: the expected output
# and error are those of the case with each "\n" written "\r\n", or
# CASE.windows.out where the case ends otherwise on Windows.
set -u
program=$1
case=$2
fault_library=${3-}
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

expected=$case
if [ ! -f "$case.out" ]; then
  expected=${case%.*}
fi

if [ -f "$case.fault" ]; then
  if [ -z "$fault_library" ]; then
    echo "$case.fault: no fault library given"
    exit 2
  fi
  # Read before the command, so that nothing but the program itself gets the
  # library preloaded.
  request=$(cat "$case.fault")
  preload_first=${QUORVALE_PRELOAD_FIRST-}
  run_with_fault() {
    LD_PRELOAD="${preload_first:+$preload_first }$fault_library" \
      QUORVALE_FAULT=$request \
      ${QUORVALE_EMULATOR-} "$program" >"$work/out" 2>"$work/err"
  }
  if [ "${request%hangup}" != "$request" ]; then
    # A terminal that hangs up: its input may wait, as a file's never does,
    # so it comes through a pipe.
    cat "$case.in" | run_with_fault
  else
    run_with_fault <"$case.in"
  fi
else
  ${QUORVALE_EMULATOR-} "$program" <"$case.in" >"$work/out" 2>"$work/err"
fi
status=$?

# Windows' form of an expected file, in the work folder.
windows_form() {
  perl -pe 's/\n/\r\n/' "$1" >"$work/$2"
  echo "$work/$2"
}
expected_out=$expected.out
if [ "${QUORVALE_NEWLINES-}" = crlf ]; then
  if [ -f "$case.windows.out" ]; then
    expected_out=$case.windows.out
  else
    expected_out=$(windows_form "$expected.out" expected-out)
  fi
fi

expected_status=0
if [ -f "$expected.status" ]; then
  expected_status=$(cat "$expected.status")
fi
expected_err=$work/no-err
: >"$expected_err"
if [ -f "$expected.err" ]; then
  expected_err=$expected.err
  if [ "${QUORVALE_NEWLINES-}" = crlf ]; then
    expected_err=$(windows_form "$expected.err" expected-err)
  fi
fi

failed=0
if ! cmp "$expected_out" "$work/out"; then
  echo "standard output differs (expected, then actual; cat -A shows line ends):"
  diff "$expected_out" "$work/out" | cat -A | head -n 40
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
