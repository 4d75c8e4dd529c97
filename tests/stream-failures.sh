#!/bin/sh
# Usage: stream-failures.sh PROGRAM
# Standard output that cannot be written (a full device, a disk that fills
# partway, or closed), or standard input that cannot be read (a directory, a
# device that fails, a connection reset, or closed), must end the run with
# exit status 1 and one line on standard error that names the reason, never
# with a silent success; what was written is a prefix of the run's output. A reader that goes away
# ends the run by SIGPIPE, as it ends any other command, with nothing said.
# QUORVALE_EMULATOR, where set, is the command that runs PROGRAM (a program
# built for another architecture, run under qemu or Wine).
# QUORVALE_NEWLINES=crlf, for a program built for Windows: each line it writes
# ends in "\r\n"; a reader that goes away fails its write, since Windows has
# no SIGPIPE, and a directory cannot be told from any other handle that
# does not read ("Bad file descriptor").
# QUORVALE_HOST=node, for a program built for WebAssembly, which Node.js
# runs: a reader that goes away fails its write there too, since Node.js
# ignores SIGPIPE; a standard output or input closed before it starts is one
# that Node.js has opened on /dev/null, for reading and writing, which the
# program tells from a shell's /dev/null on Linux only (where a descriptor's
# flags can be read): the two closed cases are skipped elsewhere.
set -u
program=$1
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
failed=0
windows=0
if [ "${QUORVALE_NEWLINES-}" = crlf ]; then
  windows=1
fi
node=0
if [ "${QUORVALE_HOST-}" = node ]; then
  node=1
fi

# line TEXT: TEXT and the newline the program ends its lines with.
line() {
  if [ "$windows" = 1 ]; then
    printf '%s\r\n' "$1"
  else
    printf '%s\n' "$1"
  fi
}

# expect WHAT STATUS EXPECTED_STATUS EXPECTED_ERROR_FILE
expect() {
  if [ "$2" != "$3" ]; then
    echo "$1: exit status $2, expected $3"
    failed=1
  fi
  if ! cmp "$4" "$work/err"; then
    echo "$1: standard error differs (expected, then actual):"
    od -c "$4" | head -n 5
    od -c "$work/err" | head -n 5
    failed=1
  fi
}

# expect_prompt_only WHAT: standard output is the first prompt, its line
# ended, and nothing more, as where input fails before the bucket count.
{
  line 'Quorvale'
  line 'Enter an INTEGER SIZE for your hash table (# of buckets, ex:10): '
} >"$work/prompt"
expect_prompt_only() {
  if ! cmp -s "$work/prompt" "$work/out"; then
    echo "$1: the prompt's line must be ended, and nothing more"
    failed=1
  fi
}

line 'quorvale: cannot write standard output: No space left on device' \
  >"$work/full"
printf '10\ncat 1\ndog 2\napple 3\n' | ${QUORVALE_EMULATOR-} "$program" >/dev/full 2>"$work/err"
expect "output to /dev/full" $? 1 "$work/full"

line 'quorvale: cannot write standard output: Bad file descriptor' \
  >"$work/closed"
closed_ones_told=1
if [ "$node" = 1 ] && [ ! -r /proc/self/fdinfo/0 ]; then
  closed_ones_told=0
fi
if [ "$closed_ones_told" = 1 ]; then
  printf '10\ncat 1\ndog 2\napple 3\n' | ${QUORVALE_EMULATOR-} "$program" >&- 2>"$work/err"
  expect "standard output closed" $? 1 "$work/closed"
fi

if [ "$windows" = 0 ]; then
  line 'quorvale: cannot read standard input: Is a directory' >"$work/directory"
else
  line 'quorvale: cannot read standard input: Bad file descriptor' >"$work/directory"
fi
${QUORVALE_EMULATOR-} "$program" </ >"$work/out" 2>"$work/err"
expect "a directory as input" $? 1 "$work/directory"
expect_prompt_only "a directory as input"

# A disk that fills partway through a listing: a file system of 1 MiB, in a
# mount namespace of the test's own (as root, or in a user namespace).
# Standard output then holds the run's first 1 MiB, cut where the disk ran
# out.
printf '200000\nm 1\nm 2\n' >"$work/listing.in"
${QUORVALE_EMULATOR-} "$program" <"$work/listing.in" >"$work/whole" 2>/dev/null
unshared=
for namespaces in "unshare -m" "unshare -rm"; do
  if $namespaces true 2>/dev/null; then
    unshared=$namespaces
    break
  fi
done
if [ -n "$unshared" ]; then
  mkdir "$work/disk"
  # shellcheck disable=SC2016 # expanded by the inner shell
  $unshared sh -c 'disk=$1 && shift &&
    mount -t tmpfs -o size=1m tmpfs "$disk" || exit 2
    "$@" <"$0" >"$disk/out"
    status=$?
    cat "$disk/out" >&3 && exit $status' "$work/listing.in" "$work/disk" \
    ${QUORVALE_EMULATOR-} "$program" 2>"$work/err" 3>"$work/cut"
  expect "a disk that fills partway" $? 1 "$work/full"
  size=$(wc -c <"$work/cut")
  if [ "$size" != 1048576 ] || ! cmp -s -n "$size" "$work/whole" "$work/cut"; then
    echo "a disk that fills partway: standard output must be the run's first 1 MiB"
    echo "($size bytes)"
    failed=1
  fi
else
  echo "a disk that fills partway: skipped, no mount namespace (unshare) here"
fi

# A read that fails in the device: a terminal whose other end has closed,
# read from its master side. WebAssembly's C library words EIO its own way.
if [ "$node" = 1 ]; then
  line 'quorvale: cannot read standard input: I/O error' >"$work/io-error"
else
  line 'quorvale: cannot read standard input: Input/output error' >"$work/io-error"
fi
if command -v python3 >/dev/null; then
  python3 -c 'import os, pty, sys
leader, follower = pty.openpty()
os.close(follower)
os.dup2(leader, 0)
os.execvp(sys.argv[1], sys.argv[1:])' ${QUORVALE_EMULATOR-} "$program" >"$work/out" 2>"$work/err"
  expect "a read error" $? 1 "$work/io-error"
  expect_prompt_only "a read error"
else
  echo "a read error: skipped, no python3 here"
fi

# A connection that its other end resets, as standard input: natively and
# under Node.js the read fails with the reset's own name. (Wine hands a
# program a socket as something else.)
line 'quorvale: cannot read standard input: Connection reset by peer' >"$work/reset"
if command -v python3 >/dev/null && [ "$windows" = 0 ]; then
  python3 -c 'import os, socket, struct, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(1)
client = socket.create_connection(server.getsockname())
accepted, _ = server.accept()
accepted.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
accepted.close()
os.dup2(client.fileno(), 0)
os.execvp(sys.argv[1], sys.argv[1:])' ${QUORVALE_EMULATOR-} "$program" >"$work/out" 2>"$work/err"
  expect "a connection reset" $? 1 "$work/reset"
  expect_prompt_only "a connection reset"
else
  echo "a connection reset: skipped, no python3 here, or under Wine"
fi

# Standard input closed before the start. Under Wine, Wine's own first open
# takes descriptor 0 then: a folder, which cannot be read either.
line 'quorvale: cannot read standard input: Bad file descriptor' >"$work/closed-input"
if [ "$closed_ones_told" = 1 ]; then
  ${QUORVALE_EMULATOR-} "$program" <&- >"$work/out" 2>"$work/err"
  expect "standard input closed" $? 1 "$work/closed-input"
  expect_prompt_only "standard input closed"
fi

# A listing of 2,000,000 buckets is 23 MB, far more than a pipe holds, so the
# program is still writing when head has taken its byte and gone.
: >"$work/nothing"
{
  printf '2000000\nm 1\nm 2\n' | ${QUORVALE_EMULATOR-} "$program" 2>"$work/err"
  echo $? >"$work/status"
} | head -c 1 >/dev/null
if [ "$windows" = 1 ] || [ "$node" = 1 ]; then
  line 'quorvale: cannot write standard output: Broken pipe' >"$work/broken"
  expect "a reader that goes away" "$(cat "$work/status")" 1 "$work/broken"
else
  expect "a reader that goes away" "$(cat "$work/status")" 141 "$work/nothing"
fi
exit $failed
