#!/usr/bin/env python3
# Usage: with-input.py non-blocking|terminal COMMAND...
# Runs COMMAND with standard input as another program may hand it over:
# non-blocking, the same input with O_NONBLOCK set, so that a read that
# finds nothing fails with EAGAIN; or terminal, a terminal of its own (its
# line discipline as a person types: lines handed over at Enter, no echo),
# fed with what this script reads, and ended with Ctrl-D when that ends.
# Standard output and error stay as they are. Exit status: COMMAND's.
import fcntl
import os
import pty
import select
import sys
import termios

mode, command = sys.argv[1], sys.argv[2:]
if mode == "non-blocking":
    flags = fcntl.fcntl(0, fcntl.F_GETFL)
    fcntl.fcntl(0, fcntl.F_SETFL, flags | os.O_NONBLOCK)
    os.execvp(command[0], command)

controller, terminal = pty.openpty()
settings = termios.tcgetattr(terminal)
settings[3] &= ~(termios.ECHO | termios.ECHONL)  # lflag: nothing typed echoed
termios.tcsetattr(terminal, termios.TCSANOW, settings)
child = os.fork()
if child == 0:
    os.setsid()
    fcntl.ioctl(terminal, termios.TIOCSCTTY, 0)
    os.dup2(terminal, 0)
    os.close(terminal)
    os.close(controller)
    os.execvp(command[0], command)
os.close(terminal)
# What is typed is handed over until the command ends, which it may do
# before its input does.
ended = False
while True:
    finished, status = os.waitpid(child, os.WNOHANG)
    if finished:
        break
    if ended or not select.select([0], [], [], 0.05)[0]:
        continue
    typed = os.read(0, 65536)
    try:
        os.write(controller, typed if typed else b"\x04")
    except OSError:
        pass  # the command has closed its terminal
    ended = not typed
sys.exit(os.waitstatus_to_exitcode(status))
