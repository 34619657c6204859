#!/usr/bin/env bash
# Re-records the "tree" sections of tests/fixtures/dos_commands.txt from a real DOS shell:
# each case's files are made in a fresh directory, mounted as C: in DOSBox (run headless),
# its lines run as a batch file, and the resulting tree written back into the fixture. The
# oracle's own output of each case goes to tests/fixtures/dos_commands.oracle.txt for
# reference: its wording is the emulator's own in places, so the tests check DOS's wording
# through the "expect" lines instead. Needs dosbox (apt-get install dosbox) and python3;
# the tests themselves never need either.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
command -v dosbox >/dev/null || { echo "record-dos-fixtures: needs dosbox" >&2; exit 1; }
exec python3 - "$top/tests/fixtures/dos_commands.txt" <<'PY'
import os, shutil, subprocess, sys, tempfile

fixture = sys.argv[1]
oracle_log = fixture.replace('.txt', '.oracle.txt')

def unescape(text):
    out, i = bytearray(), 0
    raw = text.encode('latin-1')
    while i < len(raw):
        if raw[i:i+1] == b'\\' and i + 1 < len(raw):
            nxt = raw[i+1:i+2]
            if nxt == b'r': out += b'\r'; i += 2; continue
            if nxt == b'n': out += b'\n'; i += 2; continue
            if nxt == b'\\': out += b'\\'; i += 2; continue
            if nxt == b'x': out.append(int(raw[i+2:i+4], 16)); i += 4; continue
        out.append(raw[i]); i += 1
    return bytes(out)

def escape(data):
    out = []
    for b in data:
        c = chr(b)
        if c == '\r': out.append('\\r')
        elif c == '\n': out.append('\\n')
        elif c == '\\': out.append('\\\\')
        elif b < 32 or b > 126: out.append('\\x%02x' % b)
        else: out.append(c)
    return ''.join(out)

def tree_of(root, skip):
    lines = []
    for here, dirs, files in os.walk(root):
        rel = os.path.relpath(here, root)
        for d in dirs:
            path = d if rel == '.' else rel + '/' + d
            lines.append('d ' + path.upper())
        for f in files:
            path = f if rel == '.' else rel + '/' + f
            if path.upper() in skip:
                continue
            with open(os.path.join(here, f), 'rb') as handle:
                text = escape(handle.read())
            lines.append(('f ' + path.upper() + ' ' + text).rstrip(' '))
    return sorted(lines)

def record(case):
    work = tempfile.mkdtemp(prefix='dos-oracle-')
    try:
        for kind, arg in case['setup']:
            if kind == 'dir':
                os.makedirs(os.path.join(work, arg), exist_ok=True)
            else:
                path, _, text = arg.partition(' ')
                full = os.path.join(work, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, 'wb') as handle:
                    handle.write(unescape(text))
        # A batch file's own output cannot be redirected in DOS: each line is.
        lines = ['@echo off'] + [line + ' >> ORACLE.OUT' for line in case['run']]
        with open(os.path.join(work, 'ORACLE.BAT'), 'wb') as handle:
            handle.write(('\r\n'.join(lines) + '\r\n').encode('latin-1'))
        env = dict(os.environ, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy')
        try:
            subprocess.run(['dosbox', '-noconsole', '-c', 'mount c ' + work, '-c', 'c:',
                            '-c', 'ORACLE.BAT', '-c', 'exit'], env=env, timeout=12,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            pass  # the emulator stays open after its commands; the tree is written by then
        output = b''
        for name in os.listdir(work):
            if name.upper() == 'ORACLE.OUT':
                with open(os.path.join(work, name), 'rb') as handle:
                    output = handle.read()
        return tree_of(work, {'ORACLE.BAT', 'ORACLE.OUT'}), output
    finally:
        shutil.rmtree(work)

with open(fixture, encoding='latin-1') as handle:
    source = handle.read().split('\n')
cases, current = [], None
for line in source:
    word, _, rest = line.partition(' ')
    if word == 'case':
        current = {'name': rest, 'setup': [], 'run': []}
        cases.append(current)
    elif word in ('file', 'dir') and current is not None:
        current['setup'].append((word, rest))
    elif word == 'run' and current is not None:
        current['run'].append(rest)
    elif word == 'oracle-differs' and current is not None:
        current['differs'] = rest

from concurrent.futures import ThreadPoolExecutor
with ThreadPoolExecutor(max_workers=8) as pool:
    results = dict(zip([c['name'] for c in cases], pool.map(record, cases)))

out, in_tree, name = [], False, None
for line in source:
    word, _, rest = line.partition(' ')
    if word == 'case':
        name = rest
    if in_tree:
        kept = any(c['name'] == name and 'differs' in c for c in cases)
        if line == 'end':
            if not kept:
                out.extend(results[name][0])
            out.append('end')
            in_tree = False
        elif kept:
            out.append(line)
        continue
    out.append(line)
    if line == 'tree':
        in_tree = True
with open(fixture, 'w', encoding='latin-1') as handle:
    handle.write('\n'.join(out))
with open(oracle_log, 'w', encoding='latin-1') as handle:
    for case in cases:
        tree, output = results[case['name']]
        handle.write('== %s\n%s\n' % (case['name'], escape(output)))
        if 'differs' in case:
            handle.write('-- its tree (%s):\n%s\n' % (case['differs'], '\n'.join(tree)))
print('recorded %d cases' % len(cases))
PY
