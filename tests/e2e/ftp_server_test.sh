#!/usr/bin/env bash
# The installed program behind a real FTP server, as docs/unattended.md sets it
# up: pure-ftpd on 127.0.0.1 with autorename into an upload directory of its own, and
# pure-uploadscript running the shipped hook (share/brixsel/contrib/brixsel-ftp-hook) after
# each upload. Uploads by curl and lftp: 30 one at a time, bursts of 2, 5 and 10 (one after
# another, in one lftp session, as parallel curls), a wrap onto a number whose old packet is
# still there, and a slow upload with a cron-style run in its middle. Every upload must end as
# exactly one intact numbered packet, the counter must advance by the uploads (and the numbers
# found taken), no old packet may change, and no partial packet may be numbered. A last case
# puts the server's uploads straight into the packet directory, as a sysop might: a run there
# in the middle of a slow upload waits for it or gives up with exit code 8, never numbering half.
#
# E2E_FTP_SETUP=plain measures the set-up without the hook instead (uploads straight into
# the packet directory, brixsel itself as the hook) and only reports; it is not run by ctest.
#
# Needs root (the server, its upload user), pure-ftpd, pure-uploadscript, lftp, curl and flock;
# skipped with the reason otherwise. Network traffic stays on 127.0.0.1.
source "$(dirname "$0")/lib.sh"

skip() {
  echo "skip: $1"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root to run pure-ftpd and its upload user"
for tool in pure-ftpd pure-uploadscript pure-pw lftp curl flock; do
  command -v "$tool" >/dev/null || skip "needs $tool (bash tools/deps.sh test)"
done
# pure-ftpd and pure-uploadscript meet at one fixed pipe: one pair per machine.
upload_pipe=/var/run/pure-ftpd/pure-ftpd.upload.pipe
# One left by a pair that was killed has no reader: opening it for writing then never ends.
if [ -p "$upload_pipe" ]; then
  timeout 1 bash -c 'exec 3>"$1"' _ "$upload_pipe" 2>/dev/null &&
    skip "another pure-uploadscript is using $upload_pipe"
  rm -f "$upload_pipe"
fi

e2e_setup "$1"
setup=${E2E_FTP_SETUP:-shipped}
hook="$E2E_TMP/prefix/share/brixsel/contrib/brixsel-ftp-hook"
base="$E2E_TMP/ftp"
uploads="$base/upload"
bbs="$base/bbs"
packets="$bbs/PKT"
sent="$base/sent"
mkdir -p "$uploads" "$packets" "$sent"
chmod 755 "$E2E_TMP" "$base"
printf 'C:\r\n\\PKT\r\nABC\r\n' >"$bbs/brixsel.cfg"
printf '041\r\n' >"$packets/ftp.ext"
chown nobody:nogroup "$uploads" "$packets"

# The hook's settings, as /etc/brixsel/ftp-hook.conf would hold them.
cat >"$base/hook.conf" <<EOF
UPLOADS=$uploads
PACKETS=$packets
START=$bbs
PACKET=uABC
BRIXSEL=$BRIXSEL
LOG=$base/hook.log
WAIT=20
EOF
export BRIXSEL_HOOK_CONF="$base/hook.conf"
# The plain set-up's hook: brixsel run after each upload, straight in the packet directory.
printf '#!/bin/sh\ncd %s && exec %s </dev/null >>%s 2>&1\n' "$bbs" "$BRIXSEL" \
  "$base/hook.log" >"$base/plain-hook"
chmod 755 "$base/plain-hook"

# Two FTP users: "up" stores into the upload directory, "pkt" straight into the packet
# directory (the plain set-up, and the last case).
for user in up pkt; do
  home=$uploads
  [ "$user" = pkt ] && home=$packets
  printf 'secret\nsecret\n' | pure-pw useradd "$user" -u nobody -g nogroup -d "$home" \
    -f "$base/passwd" >/dev/null
done
# pure-pw's own hash takes seconds of CPU at every login; a SHA-512 crypt one takes none, and
# the server checks it just as well.
hash=$(perl -e 'print crypt("secret", "\$6\$brixselftp\$")')
sed -i "s|^\([a-z]*\):[^:]*:|\1:$hash:|" "$base/passwd"
pure-pw mkdb "$base/ftp.pdb" -f "$base/passwd"

server_pid=
script_pid=
stop_server() {
  local pid
  for pid in $server_pid $script_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  server_pid='' script_pid=''
  rm -f "$upload_pipe"
  # The server's record of each connection, left behind when it is stopped with them open.
  local record
  for record in "${upload_pipe%/*}"/client-*; do
    [ -e "$record" ] || continue
    pid=$((10#${record##*-}))
    kill -0 "$pid" 2>/dev/null || rm -f "$record"
  done
}
trap 'stop_server; e2e_cleanup' EXIT
trap 'exit 1' TERM INT

# The server on the first free port of a few tried, with passive ports just above it; with
# autorename (-r) when the second argument says so. Without it pure-ftpd writes an upload into
# the file of that name in place; with it, into a hidden file renamed when the upload is done.
start_server() {
  local hook_script=$1 rename=${2:-} tries=0
  mkdir -p "${upload_pipe%/*}"
  pure-uploadscript -r "$hook_script" &
  script_pid=$!
  while [ "$tries" -lt 10 ]; do
    tries=$((tries + 1))
    port=$((20000 + RANDOM % 30000))
    pure-ftpd -S "127.0.0.1,$port" -l "puredb:$base/ftp.pdb" -o $rename -4 -A -H -E -u 1 \
      -p "$((port + 1)):$((port + 40))" -P 127.0.0.1 -c 50 -C 50 -I 30 -f none \
      >>"$base/server.log" 2>&1 &
    server_pid=$!
    local waited=0
    while [ "$waited" -lt 30 ] && kill -0 "$server_pid" 2>/dev/null; do
      curl -s --max-time 2 -u up:secret "ftp://127.0.0.1:$port/" >/dev/null && return 0
      sleep 0.1
      waited=$((waited + 1))
    done
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  done
  echo "FAIL could not start pure-ftpd on 127.0.0.1 (see $base/server.log)"
  cat "$base/server.log"
  exit 1
}

# Packet contents of their own, so that each numbered packet tells which upload it is: the
# next one's file is $upload.
uploaded=0
make_upload() {
  uploaded=$((uploaded + 1))
  upload="$sent/p$uploaded"
  local file=$upload
  {
    printf 'packet %d of this test\r\n' "$uploaded"
    head -c "${1:-3000}" /dev/urandom | od -An -tx1 | tr -d ' \n'
    printf '\r\nend of packet %d\r\n' "$uploaded"
  } >"$file"
}

# An upload the client saw fail is told, and then shows in the checks as lost.
curl_put() {
  curl -s -S --max-time 60 -u "$user:secret" -T "$1" "ftp://127.0.0.1:$port/uABC" ||
    echo "     (curl ended with $? for ${1##*/})"
}

numbered_packets() { find "$packets" -maxdepth 1 -name 'uABC.[0-9][0-9][0-9]' | sort; }
lines_in() { if [ -z "$1" ]; then echo 0; else wc -l <<<"$1"; fi; }

# Waits until every upload so far has been dealt with: nothing left in the upload directory,
# no packet waiting, the hook's lock free, and as many numbered packets as expected (bounded).
settle() {
  local expected=$1 waited=0 limit=300
  # Without the hook lost uploads never turn up: a short look is enough there.
  [ "$setup" = plain ] && limit=20
  while [ "$waited" -lt "$limit" ]; do
    if [ -z "$(find "$uploads" -maxdepth 1 -name 'uABC*' -print -quit)" ] &&
      [ ! -e "$packets/uABC" ] &&
      flock -n "$packets/.brixsel-hook.lock" true 2>/dev/null &&
      [ "$(numbered_packets | wc -l)" -ge "$expected" ]; then
      return 0
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  return 1
}

# What the old packets are before a case: name, inode, size, time and contents.
fingerprint() {
  local file
  for file in $(numbered_packets); do
    printf '%s %s\n' "$(stat -c '%n %i %s %Y' "$file")" "$(md5sum <"$file")"
  done
}

counter() { tr -d '\r\n' <"$packets/ftp.ext"; }

# One case: the uploads named by $case_first..$uploaded against the packets that appeared.
# Prints a row of the table and checks it; $skipped numbers were found taken on the way.
case_first=1
case_before=
case_counter=
case_packets=
begin_case() {
  case_first=$((uploaded + 1))
  case_before=$(fingerprint)
  case_counter=$(counter)
  case_packets=$(numbered_packets)
}

end_case() {
  local what=$1 skipped=${2:-0} count=$((uploaded - case_first + 1))
  settle "$(($(lines_in "$case_packets") + count))" || true
  local new=() file
  while read -r file; do
    grep -qxF "$file" <<<"$case_packets" || new+=("$file")
  done < <(numbered_packets)
  local numbered=0 lost=0 corrupted=0 i
  for i in $(seq "$case_first" "$uploaded"); do
    local found=0
    for file in "${new[@]}"; do
      cmp -s "$sent/p$i" "$file" && found=$((found + 1))
    done
    [ "$found" -eq 1 ] && numbered=$((numbered + 1))
    [ "$found" -eq 0 ] && lost=$((lost + 1))
  done
  for file in "${new[@]}"; do
    local matches=0
    for i in $(seq "$case_first" "$uploaded"); do
      cmp -s "$sent/p$i" "$file" && matches=$((matches + 1))
    done
    [ "$matches" -eq 1 ] || corrupted=$((corrupted + 1))
  done
  printf '| %-44s | %7d | %8d | %4d | %9d |\n' "$what" "$count" "$numbered" "$lost" "$corrupted"
  [ "$setup" = plain ] && return 0
  e2e_check "$what: every upload numbered once, intact" "$count $count 0 0" \
    "$count $numbered $lost $corrupted"
  e2e_check "$what: one numbered packet per upload" "$count" "${#new[@]}"
  local advanced=$(((10#$(counter) - 10#$case_counter + 1000) % 1000))
  e2e_check "$what: the counter advanced by the uploads and the numbers taken" \
    "$((count + skipped))" "$advanced"
  local before_now
  before_now=$(for file in $case_packets; do
    printf '%s %s\n' "$(stat -c '%n %i %s %Y' "$file")" "$(md5sum <"$file")"
  done)
  e2e_check "$what: no old packet touched" "$case_before" "$before_now"
  e2e_check "$what: nothing left waiting" "" \
    "$(find "$uploads" -maxdepth 1 -name 'uABC*'; ls "$packets/uABC" 2>/dev/null)"
}

# ---- the cases
if [ "$setup" = plain ]; then
  user=pkt
  start_server "$base/plain-hook"
else
  user=up
  start_server "$hook" -r
fi
echo "# $setup set-up: pure-ftpd on 127.0.0.1:$port"
echo '| case                                         | uploads | numbered | lost | corrupted |'
echo '| --- | ---: | ---: | ---: | ---: |'

begin_case
for _ in $(seq 30); do
  make_upload
  curl_put "$upload"
  settle "$(($(lines_in "$case_packets") + uploaded - case_first + 1))" || true
done
end_case "30 one at a time, each numbered before the next"

for burst in 2 5 10; do
  begin_case
  for _ in $(seq "$burst"); do
    make_upload
    curl_put "$upload"
  done
  end_case "$burst one after another (curl)"

  begin_case
  commands="set net:timeout 10; set net:max-retries 2; set cmd:fail-exit yes;"
  for _ in $(seq "$burst"); do
    make_upload
    commands+=" put $upload -o uABC;"
  done
  timeout 120 lftp -u "$user,secret" -p "$port" 127.0.0.1 -e "$commands bye" >/dev/null ||
    echo "     (lftp ended with $?)"
  end_case "$burst in one lftp session"

  begin_case
  pids=()
  for _ in $(seq "$burst"); do
    make_upload
    curl_put "$upload" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || true; done
  end_case "$burst parallel curls"
done

# The counter wraps onto numbers whose old packets are still there: 998 is free, 999 and 000
# are taken, so the second upload gets 001 after two runs that found their numbers taken.
printf '998\r\n' >"$packets/ftp.ext"
printf 'old packet 999\r\n' >"$packets/uABC.999"
printf 'old packet 000\r\n' >"$packets/uABC.000"
touch -d '2020-01-01 12:00' "$packets/uABC.999" "$packets/uABC.000"
begin_case
for _ in 1 2; do
  make_upload
  curl_put "$upload"
done
end_case "2 across the wrap onto taken numbers" 2
[ "$setup" = plain ] || e2e_check "the wrap: 998 and 001 are the new packets" \
  "$(printf '%s\n' "$sent/p$((uploaded - 1))" "$sent/p$uploaded" | xargs md5sum | cut -d' ' -f1)" \
  "$(md5sum "$packets/uABC.998" "$packets/uABC.001" 2>/dev/null | cut -d' ' -f1)"

# A slow upload, and a run as cron starts it, in its middle: 45,000 bytes at 10k a second take
# 4.5 s, and the run starts once 20k are in, leaving it more than 2 s even in a sanitizer build
# with the interpreter as a process of its own.
slow_upload() {
  local file=$1 rate=$2
  curl -s -S --max-time 60 --limit-rate "$rate" -u "$user:secret" -T "$file" \
    "ftp://127.0.0.1:$port/uABC" &
  slow_pid=$!
  # Until the server has the file open and some of it written.
  local waited=0 partial
  while [ "$waited" -lt 100 ]; do
    partial=$(find "$uploads" "$packets" -maxdepth 1 -name 'uABC*' ! -name 'uABC.[0-9][0-9][0-9]' \
      -size +20k -print -quit)
    [ -n "$partial" ] && break
    sleep 0.05
    waited=$((waited + 1))
  done
}
cron_run() {
  (cd "$bbs" && BRIXSEL_LOCK_WAIT=$1 "$BRIXSEL" </dev/null >"$base/cron.out" 2>&1) &&
    cron_code=0 || cron_code=$?
}
# How many packets numbered since the case began are shorter than the upload $1 is: numbered
# while it was still being written.
numbered_partial() {
  local full file count=0
  full=$(stat -c %s "$1")
  while read -r file; do
    grep -qxF "$file" <<<"$case_packets" && continue
    [ "$(stat -c %s "$file")" -lt "$full" ] && count=$((count + 1))
  done < <(numbered_packets)
  echo "$count"
}

# From a clean start: a number no packet has yet, and no packet that the plain set-up left behind.
rm -f "$packets/uABC"
printf '700\r\n' >"$packets/ftp.ext"
begin_case
make_upload 45000
slow_upload "$upload" 10k
cron_run 1
partial=$(numbered_partial "$upload")
wait "$slow_pid" || true
end_case "slow upload, cron run in its middle"
echo "     (the cron run in the middle: exit code $cron_code, partial packets numbered $partial)"
if [ "$setup" != plain ]; then
  e2e_check "the cron run in the middle of an upload found no packet" 1 "$cron_code"
  e2e_check "no partial packet numbered" 0 "$partial"
fi

stop_server
echo "# the hook's log: $(grep -c 'numbered$' "$base/hook.log" 2>/dev/null || true) numbered"

# Uploads straight into the packet directory, no hook and no autorename, so that the server
# writes the packet there in place: a run in the middle of a slow upload gives up with exit
# code 8 when its wait is short, and numbers the whole packet when the upload ends within it.
if [ "$setup" != plain ]; then
  user=pkt
  : >"$base/no-hook"
  printf '#!/bin/sh\n' >"$base/no-hook"
  chmod 755 "$base/no-hook"
  start_server "$base/no-hook"
  before=$(fingerprint)
  printf '500\r\n' >"$packets/ftp.ext"
  make_upload 45000
  file=$upload
  slow_upload "$file" 30k
  begin_case
  cron_run 0
  e2e_check "a run meeting an upload in progress, no wait: exit code 8" 8 "$cron_code"
  e2e_check "no partial packet numbered" 0 "$(numbered_partial "$file")"
  e2e_check "it says why" "The packet is not complete yet; gave up waiting, nothing was done" \
    "$(grep -a 'not complete' "$base/cron.out" | tr -d '\r')"
  e2e_check "and changed nothing" "500 uABC" \
    "$(counter) $(cd "$packets" && ls uABC 2>/dev/null)"
  cron_run 30
  wait "$slow_pid" || true
  e2e_check "a run that waits for the upload: exit code 0" 0 "$cron_code"
  e2e_check "it numbered the whole packet" same \
    "$(cmp -s "$file" "$packets/uABC.500" && echo same)"
  e2e_check "no old packet touched" "$before" "$(fingerprint | grep -v 'uABC\.500 ')"
  stop_server
fi
# The hook by itself, as the server calls it: uploads of other names and elsewhere are left
# alone; a packet already waiting is numbered first, then the upload; settings that name the
# wrong start directory fail, and the upload is kept, never lost.
if [ "$setup" != plain ]; then
  printf '200\r\n' >"$packets/ftp.ext"
  for name in uXYZ uABC.x1 uABCD; do
    printf 'other\r\n' >"$uploads/$name"
    "$hook" "$uploads/$name" && code=0 || code=$?
    e2e_check "the hook leaves $name alone" "0 other" "$code $(tr -d '\r' <"$uploads/$name")"
    rm -f "$uploads/$name"
  done
  mkdir -p "$base/elsewhere"
  printf 'elsewhere\r\n' >"$base/elsewhere/uABC"
  "$hook" "$base/elsewhere/uABC" && code=0 || code=$?
  e2e_check "the hook leaves an upload outside the upload directory alone" "0 yes" \
    "$code $([ -e "$base/elsewhere/uABC" ] && echo yes)"

  printf 'waiting\r\n' >"$packets/uABC"
  printf 'uploaded\r\n' >"$uploads/uABC.7"
  "$hook" "$uploads/uABC.7" && code=0 || code=$?
  e2e_check "a packet already waiting goes first, then the upload" "0 waiting uploaded 202" \
    "$code $(tr -d '\r' <"$packets/uABC.200") $(tr -d '\r' <"$packets/uABC.201") $(counter)"

  printf 'kept\r\n' >"$uploads/uABC"
  sed 's|^START=.*|START=/nonexistent-start|' "$base/hook.conf" >"$base/wrong.conf"
  BRIXSEL_HOOK_CONF="$base/wrong.conf" "$hook" "$uploads/uABC" && code=0 || code=$?
  e2e_check "settings naming no start directory: the hook fails, the upload kept" "1 kept 202" \
    "$code $(tr -d '\r' 2>/dev/null <"$packets/uABC")$(tr -d '\r' 2>/dev/null <"$uploads/uABC") $(counter)"
fi

if [ "$E2E_FAILURES" -ne 0 ]; then
  echo "--- the hook's log (last lines):"
  tail -n 40 "$base/hook.log" 2>/dev/null | tr -d '\r' || true
  echo "--- the server's output:"
  tail -n 20 "$base/server.log" 2>/dev/null || true
  ls -la "$uploads" "$packets" | tail -n 30
fi
e2e_finish
