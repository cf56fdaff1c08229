# Shared by the system tests that run inside a container booting a real systemd: reporting,
# waiting, the service's unit, and a bell device on the loopback that records what it receives.
# Source it; it sets `failures` and expects `work` (a scratch folder) to exist.

failures=0
unit=TollkeeperSvc.service
data=/var/lib/velmora/tollkeeper
prop() { systemctl show -P "$1" "$unit"; }  # a property of the service as systemd sees it
verb() {  # verb <name> [<expected exit code, 0 by default>]: runs "$exe --service-control <name>"
  "$exe" --service-control "$1"
  local rc=$?
  [ "$rc" -eq "${2:-0}" ] || fail "--service-control $1 exited with $rc, expected ${2:-0}"
}
step() { printf '== %s\n' "$*"; }
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }
check() {  # check <what> <command...>: the command must succeed
  local what=$1; shift
  "$@" || fail "$what"
}
wait_for() {  # wait_for <seconds> <command...>
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}
finish() {  # finish <name>: the verdict and exit status
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1: every check passed"
  exit 0
}

# start_device <port> <file>: a TCP device on 127.0.0.1 that appends each connection's bytes,
# in hex, as a line of <file>. Its process id is left in device_pid.
start_device() {
  python3 - "$1" "$2" <<'PY' &
import socket, sys
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen()
while True:
    conn, _ = server.accept()
    conn.settimeout(2)
    data = b""
    try:
        while chunk := conn.recv(64):
            data += chunk
    except OSError:
        pass
    conn.close()
    with open(sys.argv[2], "a") as out:
        out.write(data.hex() + "\n")
PY
  device_pid=$!
}

# schedule_bell <port> <config.json>: replaces the configuration with one device BOX on the
# loopback port (command AB:CD) and one event 5 s from now, the way another program's save
# would (a whole new file, renamed over the old one).
schedule_bell() {
  python3 - "$1" "$2" <<'PY'
import datetime, json, os, sys
at = datetime.datetime.now() + datetime.timedelta(seconds=5)
config = {"language": 0,
          "devices": [{"id": "BOX", "description": "", "type": 0, "mode": 0, "ip": "127.0.0.1",
                       "port": int(sys.argv[1]), "command": "AB:CD"}],
          "schedules": [{"id": 1, "description": "", "status": "Active",
                         "startDate": {"year": 0, "month": 0, "day": 0},
                         "endDate": {"year": 0, "month": 0, "day": 0},
                         "events": [{"day": (at.weekday() + 1) % 7, "hour": at.hour,
                                     "minute": at.minute, "second": at.second,
                                     "description": "", "deviceId": "BOX", "durationMs": 3000,
                                     "bellNumber": 1, "enabled": True}]}]}
temp = sys.argv[2] + ".new"
with open(temp, "w") as f:
    json.dump(config, f)
os.chmod(temp, 0o644)
os.replace(temp, sys.argv[2])
PY
}

# expect_bell <received file> <service.log>: the device got AB:CD and the log says so.
expect_bell() {
  if wait_for 15 grep -qs . "$1"; then
    check "the device received its command" test "$(head -n1 "$1")" = abcd
  else
    fail "no bell reached the device"; cat "$2"
  fi
  check "the ring is in service.log" grep -q "Scheduled ring: bell #1 on device BOX for 3 s" "$2"
}
