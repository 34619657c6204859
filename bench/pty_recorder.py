#!/usr/bin/env python3
"""Runs a program on a pty of the given size and TERM, as a user's terminal would be, and
prints the bytes it sent to the terminal and the number of writes it made to it (counted with
strace on the program). Cursor position queries are answered at once, from the top left.

    python3 bench/pty_recorder.py [--dump FILE] COLUMNS ROWS TERM TRACE_FILE PROGRAM [ARGUMENTS...]

--dump keeps the bytes received in FILE, to see what a run draws.
"""
import fcntl
import os
import re
import select
import struct
import sys
import termios

arguments = sys.argv[1:]
dump = None
if arguments[:1] == ["--dump"]:
    dump, arguments = arguments[1], arguments[2:]
columns, rows, term, trace = int(arguments[0]), int(arguments[1]), arguments[2], arguments[3]
program = arguments[4:]

pid, master = os.forkpty()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    env = {"PATH": "/usr/bin:/bin", "HOME": os.environ.get("HOME", "/"), "LANG": "C",
           "TERM": term}
    os.execvpe("strace", ["strace", "-f", "-qq", "-y", "-e", "trace=write,writev", "-o", trace]
               + program, env)

received = bytearray()
while True:
    ready, _, _ = select.select([master], [], [], 10)
    if not ready:
        break
    try:
        chunk = os.read(master, 65536)
    except OSError:
        break
    if not chunk:
        break
    received += chunk
    for _ in range(chunk.count(b"\x1b[6n")):
        os.write(master, b"\x1b[1;1R")
os.waitpid(pid, 0)
with open(trace) as f:
    writes = sum(1 for line in f if re.match(r"\d+\s+writev?\(\d+</dev/(pts/\d+|tty)>", line))
if dump:
    with open(dump, "wb") as f:
        f.write(received)
print(len(received), writes)
