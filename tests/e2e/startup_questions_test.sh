#!/usr/bin/env bash
# The installed program asks each of its start-up questions once per run: its own file, the
# start directory, the configuration, the interpreter's file, whether standard input and
# output are terminals, the controlling terminal. Nothing it shows needs local time, so no
# time zone is read. Traced by strace, redirected as cron starts it and with standard input
# from the terminal; a first run of the README's example each time.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
strace -qq -o /dev/null true 2>/dev/null || { echo "skip: strace is missing or may not trace here"; exit 77; }

# How many calls of the trace match an extended regular expression.
calls() { grep -cE "$1" "$trace" || true; }

# At most `most` calls match.
at_most() {
  local what=$1 most=$2 pattern=$3 found
  found=$(calls "$pattern")
  e2e_check "$what: at most $most (found $found)" yes "$([ "$found" -le "$most" ] && echo yes || echo no)"
}

# The same over the start-up alone: the calls before the termination handlers go in.
at_most_in_startup() {
  local what=$1 most=$2 pattern=$3 found
  found=$(sed '/rt_sigaction(SIGTERM/,$d' "$trace" | grep -cE "$pattern" || true)
  e2e_check "$what: at most $most (found $found)" yes "$([ "$found" -le "$most" ] && echo yes || echo no)"
}

# The questions of every start; on a terminal its mode is read again around each command,
# which is no question of the start's.
check_questions() {
  local where=$1
  # glibc's start of a static program reads its own link once more, before main.
  at_most "$where: the program's own file" 2 'readlink\("/proc/self/exe"'
  at_most "$where: the start directory" 1 '^getcwd\('
  at_most "$where: brixsel.cfg opened" 1 'open(at|at2)\(.*"brixsel\.cfg"'
  at_most "$where: the interpreter's file asked whether it may run" 1 'access\(.*command\.com'
  # The restore's own descriptor, which must never block, is another question.
  at_most "$where: /dev/tty opened for the keys and the screen" 1 'open(at)?\(.*"/dev/tty", O_RDWR'
  e2e_check "$where: no time zone read" 0 "$(calls '"/etc/localtime"')"
  # z/ beside the program, then the installed one: each asked once, neither named again by
  # the kernel (the program's directory is the kernel's own name, free of links); only the
  # interpreter's link is followed to its file.
  at_most_in_startup "$where: the system drive looked for beside the program" 1 '"[^"]*/bin/z"'
  at_most_in_startup "$where: the installed system drive opened to be named" 1 \
    '"[^"]*/share/brixsel/z", [^)]*O_PATH'
  at_most_in_startup "$where: a descriptor's name asked of the kernel" 1 'readlink\("/proc/self/fd/'
  # Whether a standard handle is a terminal is the one thing asked of it; brixsel.cfg's first
  # bytes are read where they are, with no seek back before the run reads it.
  at_most_in_startup "$where: standard input or output asked what else it is" 0 \
    '^newfstatat\([01], ""'
  local seeks
  seeks=$(config_seeks)
  e2e_check "$where: brixsel.cfg sought before the run: at most 0 (found $seeks)" yes \
    "$([ "$seeks" -eq 0 ] && echo yes || echo no)"
}

# The seeks on brixsel.cfg's descriptor during the start-up. Only that descriptor's: an
# emulator that starts the program (qemu-user for another processor) seeks in the program's
# own file before the program runs.
config_seeks() {
  sed '/rt_sigaction(SIGTERM/,$d' "$trace" | awk '
    /^open(at|at2)\(.*"brixsel\.cfg"/ { n = split($0, result, "= "); fd = result[n] + 0; next }
    fd != "" && index($0, "lseek(" fd ",") == 1 { seeks++ }
    END { print seeks + 0 }'
}

echo "# redirected, no terminal"
tree="$E2E_TMP/redirected"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
trace="$E2E_TMP/redirected.trace"
(cd "$tree" && ASAN_OPTIONS=detect_leaks=0 setsid strace -o "$trace" "$BRIXSEL" </dev/null >/dev/null 2>&1) || true
e2e_check "redirected: packet renamed" "ftp.ext uABC.041" "$(ls "$tree/PKT" | grep -v ftpext.old | tr '\n' ' ' | sed 's/ $//')"
check_questions redirected
at_most "redirected: standard input asked whether it is a terminal" 1 'ioctl\(0, TCGETS'
at_most "redirected: standard output asked whether it is a terminal" 1 'ioctl\(1, TCGETS'

echo "# on a terminal, output redirected"
tree="$E2E_TMP/terminal"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
trace="$E2E_TMP/terminal.trace"
e2e_start "$tree" "ASAN_OPTIONS=detect_leaks=0 strace -o '$trace' '$BRIXSEL' >/dev/null"
e2e_check "terminal: exit code" 0 "$(e2e_wait_status)"
check_questions terminal
e2e_finish
