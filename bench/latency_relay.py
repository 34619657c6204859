#!/usr/bin/env python3
"""Runs a program on a terminal of its own behind a relay that delays everything the outer
terminal sends (keys, and answers to the program's questions) by a given time, as a slow remote
link would. Prints the seconds from the program's start to its end.

    latency_relay.py DELAY_MS PROGRAM [ARGUMENT...]
"""
import fcntl
import os
import pty
import select
import sys
import termios
import time
import tty


def main():
    delay = int(sys.argv[1]) / 1000.0
    argv = sys.argv[2:]
    inner, outer_end = pty.openpty()
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    fcntl.ioctl(outer_end, termios.TIOCSWINSZ, size)
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    start = time.monotonic()
    child = os.fork()
    if child == 0:
        os.close(inner)
        os.setsid()
        fcntl.ioctl(outer_end, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(outer_end, fd)
        os.execvp(argv[0], argv)
    os.close(outer_end)
    queued = []  # (due, bytes) from the outer terminal
    ended = False
    while not ended:
        timeout = max(0.0, queued[0][0] - time.monotonic()) if queued else 0.05
        readable, _, _ = select.select([0, inner], [], [], timeout)
        if inner in readable:
            try:
                data = os.read(inner, 65536)
            except OSError:
                data = b""
            if data:
                os.write(1, data)
        if 0 in readable:
            data = os.read(0, 65536)
            if data:
                queued.append((time.monotonic() + delay, data))
        while queued and queued[0][0] <= time.monotonic():
            os.write(inner, queued.pop(0)[1])
        done, _ = os.waitpid(child, os.WNOHANG)
        ended = done == child
    spent = time.monotonic() - start
    termios.tcsetattr(0, termios.TCSANOW, saved)
    print("%.4f" % spent, file=sys.stderr)


main()
