#!/bin/bash
# The service on Wine's service control manager: installed with its registration, started, a
# scheduled frame reaching a device on the loopback, stopped, uninstalled; service.log holds the
# life-cycle lines in order with CR LF line ends. Runs in the prefix whose server the test
# fixture started (tests/windows/wineserver.sh).
#   service_system_test.sh <tollkeeper.exe> <prefix>
set -euo pipefail
exe=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
export TZ="${TZ:-Europe/Paris}"
data="$WINEPREFIX/drive_c/ProgramData/Velmora/Tollkeeper"
work=$(mktemp -d)
device_pid=""

fail() {
  echo "FAILED: $*" >&2
  [ -f "$data/service.log" ] && { echo "--- service.log:" >&2; cat "$data/service.log" >&2; }
  exit 1
}
cleanup() {
  wine "$exe" --service-control uninstall >/dev/null 2>&1 || true
  [ -n "$device_pid" ] && kill "$device_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

control() {  # control <verb>: the verb's exit code must be 0
  local rc=0
  wine "$exe" --service-control "$1" || rc=$?
  [ "$rc" -eq 0 ] || fail "--service-control $1 exited with $rc"
}
# Waits up to $2 seconds for service.log to hold a line containing $1.
wait_for_log() {
  for _ in $(seq $(($2 * 5))); do
    grep -qF -- "$1" "$data/service.log" 2>/dev/null && return 0
    sleep 0.2
  done
  fail "no line '$1' in service.log after $2 s"
}

# A device on the Linux side of the loopback: it records every connection's bytes.
python3 - "$work" <<'PY' &
import socket, sys, os
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", 0))
server.listen(4)
with open(os.path.join(sys.argv[1], "port.tmp"), "w") as f:
    f.write(str(server.getsockname()[1]))
os.rename(os.path.join(sys.argv[1], "port.tmp"), os.path.join(sys.argv[1], "port"))
server.settimeout(120)
n = 0
while True:
    conn, _ = server.accept()
    conn.settimeout(2)
    received = b""
    try:
        while True:
            chunk = conn.recv(4096)
            if not chunk:
                break
            received += chunk
    except socket.timeout:
        pass
    conn.close()
    n += 1
    with open(os.path.join(sys.argv[1], "frames.tmp"), "wb") as f:
        f.write(received)
    os.rename(os.path.join(sys.argv[1], "frames.tmp"), os.path.join(sys.argv[1], f"frames-{n}"))
PY
device_pid=$!
for _ in $(seq 50); do [ -f "$work/port" ] && break; sleep 0.1; done
[ -f "$work/port" ] || fail "the loopback device did not start"
port=$(cat "$work/port")

# A registration left by an interrupted run starts automatically with the prefix: removed first,
# and waited for until the service manager has let it go.
wine "$exe" --service-control uninstall >/dev/null 2>&1 || true
for _ in $(seq 30); do
  wine sc query TollkeeperSvc >/dev/null 2>&1 || break
  sleep 1
done
wine sc query TollkeeperSvc >/dev/null 2>&1 && fail "a service left by an earlier run did not go"

# Started by hand, outside the service manager, the service role says so and fails.
mkdir -p "$data"
rm -f "$data/service.log" "$data/service.log.1" "$data/config.json" "$data/trigger.txt"
rc=0
wine "$exe" --service >/dev/null 2>&1 || rc=$?
[ "$rc" -eq 1 ] || fail "--service outside the service manager exited with $rc, not 1"
wait_for_log "StartServiceCtrlDispatcher failed." 5
rm -f "$data/service.log"

# A relay device and a bell every two seconds of today's next minute and a half, so one of them
# falls due whenever the service comes up.
today=$(date +%w)
events=""
for offset in $(seq 10 2 100); do
  read -r h m s < <(date -d "+$offset seconds" '+%-H %-M %-S')
  [ "$(date -d "+$offset seconds" +%w)" = "$today" ] || continue
  events+="${events:+,}{\"day\": $today, \"hour\": $h, \"minute\": $m, \"second\": $s, \"description\": \"Bell\", \"deviceId\": \"R1\", \"durationMs\": 3000, \"bellNumber\": 1, \"enabled\": true}"
done
printf '\xEF\xBB\xBF{"language": 0, "devices": [{"id": "R1", "description": "Hall", "type": 2, "mode": 0, "ip": "127.0.0.1", "port": %s, "command": ""}], "schedules": [{"id": 1, "description": "", "status": "Active", "startDate": {"year": 0, "month": 0, "day": 0}, "endDate": {"year": 0, "month": 0, "day": 0}, "events": [%s]}]}\n' \
  "$port" "$events" >"$data/config.json"

control install
control install  # installing again succeeds and changes nothing
# (Wine keeps no failure actions in the registry, so they are not looked for here.)
key='HKLM\System\CurrentControlSet\Services\TollkeeperSvc'
registration=$(wine reg query "$key" 2>/dev/null | tr -d '\r')
for expected in 'DisplayName    REG_SZ    Velmora Tollkeeper' \
                'Description    REG_SZ    Scheduled TCP bell ringing service for Velmora Tollkeeper.' \
                'Start    REG_DWORD    0x2' 'ImagePath' '" --service'; do
  grep -qF -- "$expected" <<<"$registration" || fail "the registration lacks '$expected': $registration"
done

control start
wait_for_log "Service started." 30
# Relay 1 on, as Modbus RTU: the Flash-ON frame for relay 1 and 3 s.
for _ in $(seq 300); do
  ls "$work"/frames-* >/dev/null 2>&1 && break
  sleep 0.5
done
ls "$work"/frames-* >/dev/null 2>&1 || fail "the device received no frame within 150 s"
frame=$(od -An -tx1 "$work"/frames-1 | tr -d ' \n')
[ "${#frame}" -eq 16 ] && [ "${frame:0:4}" = "0105" ] || fail "unexpected frame $frame"
wait_for_log "Bell ring sent - Device #R1" 10
grep -qF "Scheduled ring: bell #1 on device R1 for 3 s" "$data/service.log" || fail "no scheduled ring line"

control stop
wait_for_log "Service stopped." 30
control stop  # stopping a stopped service succeeds
control uninstall
wine reg query "$key" >/dev/null 2>&1 && fail "the service is still registered after uninstall"
control uninstall  # uninstalling an absent service succeeds
control start      # so does starting it

# The life-cycle lines, in order ("Worker thread starting." and "Service started." may swap).
lines=$(sed -E 's/^\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\] //' "$data/service.log" |
        tr -d '\r' | grep -E '^(Worker thread|Service started|Service stopped|Stop requested)')
expected1=$'Worker thread starting.\nService started.\nStop requested by SCM.\nWorker thread exiting.\nService stopped.'
expected2=$'Service started.\nWorker thread starting.\nStop requested by SCM.\nWorker thread exiting.\nService stopped.'
[ "$lines" = "$expected1" ] || [ "$lines" = "$expected2" ] || fail "life-cycle lines out of order: $lines"
# Every line ends in CR LF.
[ "$(grep -c $'\r$' "$data/service.log")" -eq "$(wc -l <"$data/service.log")" ] ||
  fail "service.log has lines without CR LF"
echo "passed: installed, started, rang, stopped and uninstalled under Wine's service manager"
