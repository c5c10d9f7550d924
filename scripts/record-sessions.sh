#!/bin/bash
# Records the sessions of tests/sessions/ anew from the meter emulators: one
# per connection type of each tool, and the fault cases (a late reply, a
# short reply). For each NAME it writes
#   NAME.jsonl  the session (the tool's --record)
#   NAME.run    the tool, the kind of line (pty, tcp, or connect: the tool is
#               the server), the exit code and the arguments (@LINE@ stands
#               for the emulator's line, @PORT@ for the tool's port)
#   NAME.out    what the tool printed on standard output
#   NAME.err    what it printed on standard error (the line as @LINE@/@PORT@)
# The tests (tests/sessions/SessionsTest.cpp) replay each session with the
# emulator's --replay and compare the tool's run with these files.
#
# Usage: scripts/record-sessions.sh [BUILD_DIR]   (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out=$root/tests/sessions
quorvane=$build/quorvane-cli
ostrilon=$build/tools/ostrilon-cli/ostrilon-cli
meter34=$build/sim/meter34/meter34-sim
counter5x=$build/sim/counter5x/counter5x-sim
for p in "$quorvane" "$ostrilon" "$meter34" "$counter5x"; do
  [ -x "$p" ] || { echo "record-sessions: $p is not built (cmake --build --preset default)" >&2; exit 1; }
done
work=$(mktemp -d)
sim=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The private values the sessions must not hold (tests/sessions/SessionsTest.cpp searches for them).
KEY_A=1511506921 KEY_B=1009601311 PASSWORD=1847536187
NEW_KEY_A=324508639 NEW_KEY_B=610839776
IDENT=305419896 CONTROLLER=s3cr3t7
ACCESS=(--key-a $KEY_A --key-b $KEY_B --password $PASSWORD)
METER=(--key-a $KEY_A --key-b $KEY_B --password1 $PASSWORD)

# Starts an emulator in the background; its first line of output (a
# pseudo-terminal or host:port) goes to $line.
start_sim() {
  rm -f "$work/sim.out"
  "$@" > "$work/sim.out" 2> "$work/sim.err" &
  sim=$!
  line=""
  for _ in $(seq 200); do
    line=$(head -n 1 "$work/sim.out" 2> /dev/null || true)
    [ -n "$line" ] && return 0
    sleep 0.05
  done
  echo "record-sessions: $1 gave no line: $(cat "$work/sim.err")" >&2
  exit 1
}

stop_sim() {
  kill "$sim" 2> /dev/null || true
  wait "$sim" 2> /dev/null || true
  sim=""
}

# write_run NAME TOOL LINE EXIT ARGS...
write_run() {
  local name=$1 tool=$2 kind=$3 rc=$4
  shift 4
  {
    echo "tool $tool"
    echo "line $kind"
    echo "exit $rc"
    for a in "$@"; do echo "arg $a"; done
  } > "$out/$name.run"
}

# One run of TOOL with ARGS (@LINE@ replaced by $line), recorded as NAME.
# record NAME TOOL KIND -- ARGS...
record() {
  local name=$1 tool=$2 kind=$3
  shift 4
  local program=$quorvane
  [ "$tool" = ostrilon-cli ] && program=$ostrilon
  local args=() a rc=0
  for a in "$@"; do args+=("${a//@LINE@/$line}"); done
  "$program" "${args[@]}" --record "$out/$name.jsonl" > "$out/$name.out" 2> "$work/err" || rc=$?
  sed "s|$line|@LINE@|g" "$work/err" > "$out/$name.err"
  write_run "$name" "$tool" "$kind" "$rc" "$@"
  echo "$name: exit $rc, $(($(wc -l < "$out/$name.jsonl") - 1)) entries"
}

# q NAME LINE(pty|tcp) "EMULATOR OPTIONS" -- QUORVANE-CLI ARGS...
q() {
  local name=$1 kind=$2 options=$3
  shift 3
  local front=(--pty)
  [ "$kind" = tcp ] && front=(--listen 0)
  # shellcheck disable=SC2086
  start_sim "$meter34" "${front[@]}" $options
  record "$name" quorvane-cli "$kind" "$@"
  stop_sim
}

rm -f "$out"/*.jsonl "$out"/*.run "$out"/*.out "$out"/*.err

# Version 3/4: every connection type.
q q-serial pty "${METER[*]}" -- --serial @LINE@ --meter 12345 "${ACCESS[@]}" \
  datetime state get dop-params set-datetime 2024-02-29T13:05:07 set-keys $NEW_KEY_A $NEW_KEY_B
q q-gsm pty "--modem ${METER[*]}" -- --serial @LINE@ --phone 5551234 --meter 12345 datetime
q q-plc pty "--front plc --plc-modems 300:12345,-,301:12346 ${METER[*]}" -- \
  --serial @LINE@ --via plc --plc-id 300 plc-list datetime
q q-rf pty "--front rf ${METER[*]}" -- --serial @LINE@ --via rf --route "7;8" --meter 12345 datetime
q q-tcp tcp "${METER[*]}" -- --tcp @LINE@ --extra-timeout 0 "${ACCESS[@]}" \
  datetime get params contactor on
q q-tcp-plc tcp "--front plc --controller $CONTROLLER ${METER[*]}" -- \
  --tcp @LINE@ --via plc --plc-id 300 --controller $CONTROLLER --extra-timeout 0 datetime
q q-tcp-rf tcp "--front rf ${METER[*]}" -- --tcp @LINE@ --via rf --meter 12345 --extra-timeout 0 datetime
# Faults: a reply later than the wait for it (the retry then sees it late and
# skips it), and a reply whose record is one byte short.
q q-late-reply tcp "--reply-delay 1000" -- --tcp @LINE@ --extra-timeout 0 --timeout 600 --tries 2 --pause 0 datetime
q q-short-reply tcp "--short-reply 1" -- --tcp @LINE@ --extra-timeout 0 get params

# Versions 51..54: the serial line, and the TCP server the meter side connects to.
start_sim "$counter5x" --pty --ident $IDENT
record o-serial ostrilon-cli pty -- --serial @LINE@ --meter 1234567 --ident $IDENT \
  datetime read-area 5 0 contactor off set-datetime 2024-02-29T13:05:07
stop_sim

port=$((20000 + RANDOM % 30000))
line=$port
"$ostrilon" --listen "$port" --address 127.0.0.1 --meter 1234567 --ident $IDENT --record "$out/o-tcp.jsonl" \
  datetime read-area 5 0 > "$out/o-tcp.out" 2> "$work/err" &
server=$!
for _ in $(seq 100); do grep -q 'ожидаю подключения' "$work/err" && break; sleep 0.05; done
"$counter5x" --connect "127.0.0.1:$port" --ident $IDENT 2> "$work/sim.err" &
sim=$!
rc=0
wait "$server" || rc=$?
stop_sim
sed "s|$port|@PORT@|g" "$work/err" > "$out/o-tcp.err"
write_run o-tcp ostrilon-cli connect "$rc" --listen @PORT@ --address 127.0.0.1 --meter 1234567 --ident $IDENT \
  datetime read-area 5 0
echo "o-tcp: exit $rc, $(($(wc -l < "$out/o-tcp.jsonl") - 1)) entries"
