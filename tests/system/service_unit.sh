#!/usr/bin/env bash
# The service unit and the control verbs against a real systemd, inside a throwaway container
# (run by run_service_unit.sh): install, start (ready once the service says so), stop and start
# several times, a scheduled bell on a loopback device, systemd's restart 10 s after a crash,
# a start that systemd refuses, and an uninstall that leaves no unit behind.
#
#   tests/system/service_unit.sh <path of the tollkeeper executable>
set -uo pipefail
exe=$(readlink -f "${1:?the tollkeeper executable}")
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
active() { [ "$(prop ActiveState)" = active ]; }
inactive() { [ "$(prop ActiveState)" = inactive ]; }
cleanup() {
  [ -n "${device_pid:-}" ] && kill "$device_pid" 2>/dev/null
  rm -rf "$work" /run/systemd/system/$unit.d
}
trap cleanup EXIT

step "install"
verb install 0
check "the unit file exists" test -f /etc/systemd/system/$unit
check "the unit is enabled" test "$(systemctl is-enabled $unit)" = enabled
check "systemctl status names the service" test "$(prop Description)" = "Velmora Tollkeeper"
check "the unit verifies" systemd-analyze verify /etc/systemd/system/$unit
verb install 0   # again: success, nothing changes

step "an install left half-done is completed"
rm /etc/systemd/system/multi-user.target.wants/$unit
verb install 0
check "enabled again" test "$(systemctl is-enabled $unit)" = enabled

step "start: ready once the service says so"
verb start 0
check "active right after start" active
check "the service told systemd it is ready" \
  test "$(prop StatusText)" = "Ringing bells on schedule"

step "stop and start four times (the operator's starts are never refused)"
for round in 1 2 3 4; do
  verb stop 0
  inactive || fail "round $round: still $(prop ActiveState) after stop"
  verb start 0
  active || fail "round $round: $(prop ActiveState) after start ($(prop Result))"
done

step "a scheduled bell rings on a loopback device"
port=47811
start_device "$port" "$work/received"
schedule_bell "$port" "$data/config.json"
expect_bell "$work/received" "$data/service.log"

step "killed: systemd restarts the service 10 s later"
pid=$(prop MainPID)
kill -KILL "$pid"
killed_at=$SECONDS
if wait_for 30 bash -c "[ \"\$(systemctl show -P MainPID $unit)\" != 0 ] && \
                        [ \"\$(systemctl show -P MainPID $unit)\" != $pid ] && \
                        [ \"\$(systemctl show -P ActiveState $unit)\" = active ]"; then
  waited=$((SECONDS - killed_at))
  [ "$waited" -ge 9 ] || fail "restarted after ${waited} s, before the 10 s delay"
  check "one restart counted" test "$(prop NRestarts)" = 1
else
  fail "not restarted within 30 s: $(prop ActiveState) $(prop Result)"
fi

step "a start that systemd refuses is reported"
mkdir -p /run/systemd/system/$unit.d
printf '[Service]\nExecStartPre=/bin/false\n' >/run/systemd/system/$unit.d/refuse.conf
systemctl daemon-reload
verb stop 0
"$exe" --service-control start
[ $? -ne 0 ] || fail "a refused start exited with 0"
rm -rf /run/systemd/system/$unit.d
systemctl daemon-reload

step "uninstall leaves no unit behind"
verb start 0
verb uninstall 0
check "no unit file" test ! -e /etc/systemd/system/$unit
check "no boot link" test ! -e /etc/systemd/system/multi-user.target.wants/$unit
check "systemd forgot the unit" test "$(prop LoadState)" = not-found
check "no service process" bash -c "! pgrep -u tollkeeper >/dev/null"
check "the operator's configuration is kept" test -f "$data/config.json"
verb uninstall 0   # again: success

finish "service unit"
