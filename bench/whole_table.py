#!/usr/bin/env python3
"""One table of whole runs, side by side in one invocation.

Runs brixsel, the limit program (limit_run: only the durable file work), a bare process start
(/bin/true) and the shell script (shell_equivalent.sh) alternately, one of each per round, on
tmpfs (/dev/shm) and on the build directory's file system, among 10, 1,000, 100,000 and
1,000,000 other files, and prints the medians and their ratios, in two kinds of run: the first
run (no ftpext.old) and the cron run (every later run finds the previous run's ftpext.old). Then the system calls of one run
by kind (strace -c), the bytes a run sends to an 80x25 terminal per TERM (a pty recorder)
against a minimal drawing of the same screen, and brixcmd running a 200-line batch with 2 and
with 250 environment variables.

    python3 bench/whole_table.py BUILD_DIRECTORY [--quick]

The large trees are made once (under /dev/shm/brixsel-bench-trees and
BUILD_DIRECTORY/bench-trees) and kept for the next invocation; --quick stops at 100,000 files,
--runs prints the table of whole runs alone.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(HERE, "..", "build-bench")
QUICK = "--quick" in sys.argv
RUNS_ONLY = "--runs" in sys.argv
BRIXSEL = os.path.join(BUILD, "brixsel")
BRIXCMD = os.path.join(BUILD, "brixcmd")
LIMIT = os.path.join(BUILD, "bench", "limit_run")
SCRIPT = os.path.join(HERE, "shell_equivalent.sh")
SIZES = [10, 1000, 100000] if QUICK else [10, 1000, 100000, 1000000]
# Rounds of alternating runs per tree: fewer in the large trees, where the script's copy and
# every reset cost more; enough that a median of a loaded machine still holds.
ROUNDS = {10: 31, 1000: 31, 100000: 21, 1000000: 21}
PLAIN_ENV = {"PATH": "/usr/bin:/bin", "HOME": os.environ.get("HOME", "/"), "LANG": "C"}
DEVNULL = os.open("/dev/null", os.O_RDWR)
# Where the tmpfs trees are kept; a second benchmark at the same moment needs a place of its own.
TMPFS_TREES = os.environ.get("BRIXSEL_BENCH_TMPFS_TREES", "/dev/shm/brixsel-bench-trees")


def tree_roots():
    return [("tmpfs", TMPFS_TREES),
            (filesystem_of(BUILD), os.path.join(BUILD, "bench-trees"))]


def filesystem_of(path):
    out = subprocess.run(["df", "--output=fstype", path], capture_output=True, text=True)
    lines = out.stdout.split()
    return lines[-1] if len(lines) > 1 else "default"


def make_tree(base, others):
    """C:\\brixsel.cfg naming \\PKT and the packet ABC; PKT holds the packet, ftp.ext and
    `others` empty files: nine in ten numbered packets of other identifiers, the rest names of
    every kind. Made once; a finished tree is marked."""
    root = os.path.join(base, str(others))
    if os.path.exists(os.path.join(root, ".made")):
        return root
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "PKT"))
    with open(os.path.join(root, "brixsel.cfg"), "wb") as f:
        f.write(b"C:\r\n\\PKT\r\nABC\r\n")
    directory = os.open(os.path.join(root, "PKT"), os.O_RDONLY | os.O_DIRECTORY)
    for index in range(others):
        if index % 10 == 9:
            name = "notes-%d.text" % index
        else:
            name = "uP%04d.%03d" % (index // 1000, index % 1000)
        os.close(os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=directory))
    os.close(directory)
    open(os.path.join(root, ".made"), "w").close()
    return root


# The two kinds of run: the first one in a directory finds no ftpext.old; every later one (a
# cron job's) finds the backup the run before it made.
KINDS = [("first", False), ("cron", True)]


def reset(root, keep_old=False):
    packets = os.path.join(root, "PKT")
    if os.path.exists(os.path.join(packets, "uABC.041")):
        os.rename(os.path.join(packets, "uABC.041"), os.path.join(packets, "uABC"))
    elif not os.path.exists(os.path.join(packets, "uABC")):
        with open(os.path.join(packets, "uABC"), "wb") as f:
            f.write(b"packet\r\n")
    with open(os.path.join(packets, "ftp.ext"), "wb") as f:
        f.write(b"041\r\n")
    if keep_old:
        with open(os.path.join(packets, "ftpext.old"), "wb") as f:
            f.write(b"040\r\n")
        return
    try:
        os.unlink(os.path.join(packets, "ftpext.old"))
    except FileNotFoundError:
        pass


def advanced(root):
    packets = os.path.join(root, "PKT")
    def content(name):
        with open(os.path.join(packets, name), "rb") as f:
            return f.read()
    return (os.path.exists(os.path.join(packets, "uABC.041"))
            and not os.path.exists(os.path.join(packets, "uABC"))
            and content("ftp.ext") == b"042\r\n" and content("ftpext.old") == b"041\r\n")


def timed_run(argv, cwd, env=None):
    """Starts argv in cwd in a session of its own, standard handles on /dev/null, and returns
    the seconds until it was waited for."""
    start = time.perf_counter()
    pid = spawn_in(argv, cwd, env or PLAIN_ENV)
    _, status = os.waitpid(pid, 0)
    spent = time.perf_counter() - start
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        raise SystemExit("%s failed in %s (status %d)" % (argv[0], cwd, status))
    return spent


def spawn_in(argv, cwd, env):
    # posix_spawn has no chdir action in Python; the benchmark changes its own directory
    # around the spawn instead, which costs every contender the same.
    here = os.getcwd()
    os.chdir(cwd)
    try:
        return os.posix_spawn(argv[0], argv, env, setsid=True,
                              file_actions=[(os.POSIX_SPAWN_DUP2, DEVNULL, 0),
                                            (os.POSIX_SPAWN_DUP2, DEVNULL, 1),
                                            (os.POSIX_SPAWN_DUP2, DEVNULL, 2)])
    finally:
        os.chdir(here)


# Another build of the program to run in the same rounds (an A/B of a change):
# BRIXSEL_BENCH_COMPARE=/path/to/other/brixsel. Its z/command.com must lie beside it.
COMPARE = os.environ.get("BRIXSEL_BENCH_COMPARE", "")

CONTENDERS = [
    ("brixsel", [BRIXSEL], True),
    ("limit", [LIMIT], True),
    ("start", ["/bin/true"], False),
    ("script", ["/bin/sh", SCRIPT], True),
] + ([("compared", [os.path.abspath(COMPARE)], True)] if COMPARE else [])


def measure_tree(root, rounds):
    """The medians of each contender in each kind of run, the kinds alternating too."""
    times = {(kind, name): [] for kind, _ in KINDS for name, _, _ in CONTENDERS}
    for _ in range(rounds):
        for kind, keep_old in KINDS:
            for name, argv, does_job in CONTENDERS:
                reset(root, keep_old)
                times[(kind, name)].append(timed_run(argv, root))
                if does_job and not advanced(root):
                    raise SystemExit("%s did not do its job in %s (%s run)" % (name, root, kind))
    medians = {kind: {} for kind, _ in KINDS}
    for (kind, name), spent in times.items():
        medians[kind][name] = statistics.median(spent) * 1000
    return medians


def whole_runs():
    print("Whole runs, redirected, median of alternating rounds, milliseconds")
    print("(first: no ftpext.old; cron: the previous run's ftpext.old is there; brixsel/10 is "
          "the growth against the same kind of run among 10 files)")
    print("%-6s %-5s %9s %6s %8s %7s %7s %7s %14s %13s" % (
        "fs", "run", "others", "rounds", "brixsel", "limit", "start", "script", "brixsel/limit",
        "brixsel/10"))
    for fs, base in tree_roots():
        os.makedirs(base, exist_ok=True)
        first = {}
        for others in SIZES:
            made = time.perf_counter()
            root = make_tree(base, others)
            made = time.perf_counter() - made
            medians = measure_tree(root, ROUNDS[others])
            for kind, _ in KINDS:
                m = medians[kind]
                first.setdefault(kind, m["brixsel"])
                first.setdefault("compared " + kind, m.get("compared"))
                compared = ("   compared %.2f ms, %.2f of limit, %.2f of its 10" % (
                    m["compared"], m["compared"] / m["limit"],
                    m["compared"] / first["compared " + kind]) if COMPARE else "")
                print("%-6s %-5s %9d %6d %8.2f %7.2f %7.2f %7.2f %14.2f %13.2f%s%s" % (
                    fs, kind, others, ROUNDS[others], m["brixsel"], m["limit"], m["start"],
                    m["script"], m["brixsel"] / m["limit"], m["brixsel"] / first[kind],
                    "   (tree made in %.0f s)" % made if made > 1 and kind == "first" else "",
                    compared), flush=True)
    print("targets: brixsel/limit <= 1.5 on tmpfs, <= 1.2 on ext4; "
          "1,000,000 files / 10 files <= 1.1, in both kinds of run")


def strace_counts(argv, root):
    reset(root)
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as out:
        here = os.getcwd()
        os.chdir(root)
        try:
            subprocess.run(["strace", "-f", "-c", "-U", "name,calls,errors", "-o", out.name] + argv,
                           stdin=DEVNULL, stdout=DEVNULL, stderr=DEVNULL, env=PLAIN_ENV,
                           check=True)
        finally:
            os.chdir(here)
        counts = {}
        for line in out.read().splitlines():
            fields = line.split()
            if len(fields) >= 2 and fields[1].isdigit() and not line.startswith("-"):
                counts[fields[0]] = int(fields[1])
        return counts


def peak_rss(argv, root):
    """The largest resident set of one run, in MiB, through bench/peak_rss: a process that a
    Python program starts counts Python's own memory until its exec."""
    reset(root)
    out = subprocess.run([os.path.join(BUILD, "bench", "peak_rss")] + argv, cwd=root,
                         stdin=DEVNULL, stdout=DEVNULL, stderr=subprocess.PIPE, env=PLAIN_ENV,
                         check=True)
    return int(out.stderr.split()[-1]) / 1024


def system_calls():
    root = make_tree(TMPFS_TREES, 10)
    print("\nLargest resident set of one run (10 other files, tmpfs): brixsel %.2f MiB, limit "
          "%.2f MiB (target: brixsel <= 2.4 MiB)" % (peak_rss([BRIXSEL], root),
                                                      peak_rss([LIMIT], root)))
    ours = strace_counts([BRIXSEL], root)
    limit = strace_counts([LIMIT], root)
    reset(root)
    print("\nSystem calls of one run (10 other files, tmpfs), by kind")
    print("%-18s %8s %6s" % ("call", "brixsel", "limit"))
    names = sorted(set(ours) | set(limit), key=lambda n: (-ours.get(n, 0), n))
    for name in names:
        if name == "total":
            continue
        print("%-18s %8d %6d" % (name, ours.get(name, 0), limit.get(name, 0)))
    print("%-18s %8d %6d   target: brixsel <= 80" % ("total", ours.get("total", 0),
                                                     limit.get("total", 0)))


def terminal_bytes():
    """Each TERM: the run in a pty of 80x25 that a recorder reads (bytes and writes of the
    program to the terminal, counted with strace), and the same run in tmux, whose screen at
    the end gives the minimal drawing: for every row with text, one cursor move and the row's
    text from its first to its last visible character with the attribute changes tmux needs
    to show it."""
    tmp = tempfile.mkdtemp(prefix="brixsel-terminal-")
    root = os.path.join(tmp, "tree")
    os.makedirs(os.path.join(root, "PKT"))
    with open(os.path.join(root, "brixsel.cfg"), "wb") as f:
        f.write(b"C:\r\n\\PKT\r\nABC\r\n")
    print("\nBytes to an 80x25 terminal, one run")
    print("%-16s %8s %7s %9s %8s" % ("TERM", "bytes", "writes", "minimal", "ratio"))
    minimal = minimal_drawing(root, tmp)
    for term in ["screen", "tmux-256color", "xterm", "vt100", "linux"]:
        reset(root)
        trace = os.path.join(tmp, "writes")
        recorded = subprocess.run(
            [sys.executable, os.path.join(HERE, "pty_recorder.py"), "80", "25", term, trace,
             BRIXSEL], cwd=root, capture_output=True, check=True)
        total, writes = recorded.stdout.decode().split()
        print("%-16s %8s %7s %9d %8.2f" % (term, total, writes, minimal, int(total) / minimal))
    print("targets: bytes <= 2x minimal, at most one write per screen update")
    shutil.rmtree(tmp, ignore_errors=True)


def minimal_drawing(root, tmp):
    socket = "brixsel-bench-%d" % os.getpid()
    reset(root)
    done = os.path.join(tmp, "done")
    try:
        subprocess.run(["tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d", "-x", "80",
                        "-y", "25", "-s", "run",
                        "cd '%s' && '%s'; touch '%s'; sleep 60" % (root, BRIXSEL, done)],
                       check=True)
        for _ in range(600):
            if os.path.exists(done):
                break
            time.sleep(0.05)
        screen = subprocess.run(["tmux", "-L", socket, "capture-pane", "-p", "-e", "-t", "run"],
                                capture_output=True, check=True).stdout.decode()
    finally:
        subprocess.run(["tmux", "-L", socket, "kill-server"], capture_output=True)
    total = len("\x1b[H\x1b[2J")
    for row, line in enumerate(screen.split("\n")[:25], start=1):
        visible = re.sub(r"\x1b\[[0-9;]*m", "", line)
        if not visible.strip():
            continue
        column = len(visible) - len(visible.lstrip(" ")) + 1
        total += len("\x1b[%d;%dH" % (row, column)) + len(line.strip(" "))
    return total


def brixcmd_environment():
    tmp = tempfile.mkdtemp(prefix="brixsel-batch-")
    lines = ["@ECHO OFF"]
    index = 0
    while len(lines) < 191:
        lines += ["ECHO line %d" % index, "SET V=value %d" % index,
                  'IF "%V%"=="none" GOTO END', "GOTO L%d" % index, ":L%d" % index]
        index += 1
    lines += ["ECHO more"] * (195 - len(lines))
    lines += ["ECHO last", "SET V=", "IF \"%V%\"==\"\" GOTO END", "ECHO not reached", ":END"]
    with open(os.path.join(tmp, "B.BAT"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())
    small = {"PATH": PLAIN_ENV["PATH"], "HOME": PLAIN_ENV["HOME"]}
    large = dict(small)
    for index in range(248):
        large["VARIABLE_%03d" % index] = "a value of some length %d" % index
    print("\nbrixcmd, a %d-line ECHO/SET/IF/GOTO batch, median of 31 alternating rounds, ms" %
          len(lines))
    times = {"batch, 2 variables": [], "batch, 250 variables": [], "start (/c rem)": [],
             "bare start": []}
    for _ in range(31):
        times["batch, 2 variables"].append(timed_run([BRIXCMD, "/c", "B.BAT"], tmp, small))
        times["batch, 250 variables"].append(timed_run([BRIXCMD, "/c", "B.BAT"], tmp, large))
        times["start (/c rem)"].append(timed_run([BRIXCMD, "/c", "rem"], tmp, small))
        times["bare start"].append(timed_run(["/bin/true"], tmp, small))
    m = {name: statistics.median(spent) * 1000 for name, spent in times.items()}
    for name, value in m.items():
        print("  %-22s %8.2f" % (name, value))
    print("  250/2 variables %.2f (target <= 1.2); start / bare start %.2f (target < 2)" % (
        m["batch, 250 variables"] / m["batch, 2 variables"],
        m["start (/c rem)"] / m["bare start"]))
    shutil.rmtree(tmp, ignore_errors=True)


def main():
    print("machine: %d cores, Linux %s" % (os.cpu_count(), os.uname().release))
    whole_runs()
    if RUNS_ONLY:
        return
    system_calls()
    terminal_bytes()
    brixcmd_environment()


if __name__ == "__main__":
    main()
