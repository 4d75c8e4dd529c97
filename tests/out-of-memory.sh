#!/bin/sh
# Usage: out-of-memory.sh PROGRAM
# A key too long for the memory the process may use must end the run with
# exit status 1 and one line on standard error. The key must never be cut
# short and then hashed as if it were the key typed. A key that fits must
# not be refused for room made ahead of it.
# QUORVALE_EMULATOR, where set, is the command that runs PROGRAM (a program
# built for another architecture, run under qemu).
# QUORVALE_NEWLINES=crlf, for a program built for Windows, run under Wine:
# its lines end in "\r\n", and the limit is Wine's too, which needs some
# gigabytes to start. The test finds the least limit, in steps of 256 MB,
# in which Wine runs the program, and gives it 256 MB more and a key of
# 1.5 GB; the second case is left out, since that limit is known only to a
# step. Every Wine program talks to one Wine server, which the first of them
# starts, under its own limit: a start that must start the server fails in
# limits that would do otherwise, and later starts fail in a server that
# was started under a limit (Wine's own assertions on standard error), so
# the least limit would depend on which tests run beside this one. A run of
# the program with no limit is held at its first prompt for the whole test:
# every limited run then meets a server, and one without a limit.
# QUORVALE_HOST=node, for a program built for WebAssembly: its memory ends at
# 2 GiB, whatever the limit of the process, so the key is 2.2 GB there, and
# the second case, which needs a limit, is left out; a limit that leaves no
# room for the module's memory at its start is tried instead.
set -u
program=$1
work=$(mktemp -d) || exit 2
held=
# The held run, if any, ends at its prompt when its input closes.
trap 'exec 9>&-; [ -z "$held" ] || wait "$held"; rm -rf "$work"' EXIT
failed=0

# One key of 600 MB under a limit of 400 MB of address space: memory runs out
# while the key is read.
key_bytes=600000000
limit="ulimit -v 400000"
if [ "${QUORVALE_HOST-}" = node ]; then
  key_bytes=2200000000
  limit=:
fi
windows=0
if [ "${QUORVALE_NEWLINES-}" = crlf ]; then
  windows=1
  mkfifo "$work/hold" || exit 2
  ${QUORVALE_EMULATOR-} "$program" <"$work/hold" >"$work/held" 2>/dev/null &
  held=$!
  exec 9>"$work/hold"
  # Its first prompt shows that it has started, and so has the server.
  waited=0
  until grep -q 'buckets' "$work/held"; do
    waited=$((waited + 1))
    if [ $waited -gt 1200 ]; then
      echo "the program held without a limit showed no prompt in 120 s"
      kill "$held"
      exit 1
    fi
    sleep 0.1
  done
  start=1000000
  until printf '1\n' | (ulimit -v $start && exec ${QUORVALE_EMULATOR-} "$program") >/dev/null 2>&1; do
    start=$((start + 256000))
    if [ $start -gt 16000000 ]; then
      echo "the program does not start under any limit up to 16 GB"
      exit 1
    fi
  done
  key_bytes=1500000000
  limit="ulimit -v $((start + 256000))"
fi
# Windows' form of the program's lines, where it is built for Windows.
lines() {
  if [ "$windows" = 1 ]; then perl -pe 's/\n/\r\n/'; else cat; fi
}
{ printf '10\n'; head -c "$key_bytes" /dev/zero | tr '\0' k; printf ' 1\nx 2\n'; } |
  ($limit && exec ${QUORVALE_EMULATOR-} "$program") >"$work/out" 2>"$work/err"
status=$?
if [ "$status" != 1 ]; then
  echo "exit status $status, expected 1"
  failed=1
fi
printf 'quorvale: out of memory\n' | lines >"$work/expected-err"
if ! cmp "$work/expected-err" "$work/err"; then
  echo "standard error must be exactly one line, 'quorvale: out of memory'; it was:"
  head -c 300 "$work/err" | od -c | head -n 10
  failed=1
fi
# All that is written is the dialogue up to the key prompt, whose line is
# then ended.
{
  printf 'Quorvale\nEnter an INTEGER SIZE for your hash table (# of buckets, ex:10): '
  printf 'Your hash function will create values from zero to 9\n'
  printf 'Enter a string key word to insert: \n'
} | lines >"$work/expected-out"
if ! cmp "$work/expected-out" "$work/out"; then
  echo "standard output must end with the key prompt and a newline; it ended:"
  tail -c 200 "$work/out" | od -c | tail -n 8
  failed=1
fi

# Under Node.js the module's memory is reserved as it starts, and at a limit
# of 4 GB, where Node.js itself starts, it cannot be: one line and status 1,
# as above, and nothing written (or, should Node.js find the room, the run).
if [ "${QUORVALE_HOST-}" = node ]; then
  printf '10\ncat 1\n' | (ulimit -v 4000000 && exec ${QUORVALE_EMULATOR-} "$program") >"$work/out" 2>"$work/err"
  status=$?
  printf '10\ncat 1\n' | ${QUORVALE_EMULATOR-} "$program" >"$work/unlimited-out" 2>&1
  if ! { [ "$status" = 1 ] && cmp -s "$work/expected-err" "$work/err" && [ ! -s "$work/out" ]; } &&
     ! { [ "$status" = 0 ] && [ ! -s "$work/err" ] && cmp -s "$work/unlimited-out" "$work/out"; }; then
    echo "the module started under a limit of 4 GB: exit status $status, standard error:"
    head -c 300 "$work/err"
    failed=1
  fi
fi

if [ "${QUORVALE_HOST-}" = node ] || [ "$windows" = 1 ]; then
  exit $failed
fi

# A key of 1 MB at the head of a file with 40 MB of blanks after it, under a
# limit of 30 MB: room made for the rest of a file must stay near what the
# key holds, so the run writes what it writes with no limit.
{ printf '10\n'; head -c 1000000 /dev/zero | tr '\0' k; printf ' 1\n'
  head -c 40000000 /dev/zero | tr '\0' ' '; printf 'x 2\n'; } >"$work/head-key.in"
${QUORVALE_EMULATOR-} "$program" <"$work/head-key.in" >"$work/unlimited-out" 2>&1
(ulimit -v 30000 && exec ${QUORVALE_EMULATOR-} "$program") <"$work/head-key.in" >"$work/out" 2>"$work/err"
status=$?
if [ "$status" != 0 ] || [ -s "$work/err" ] || ! cmp -s "$work/unlimited-out" "$work/out"; then
  echo "a 1 MB key before 40 MB of blanks, under a 30 MB limit: exit status $status, standard error:"
  head -c 300 "$work/err"
  failed=1
fi
exit $failed
