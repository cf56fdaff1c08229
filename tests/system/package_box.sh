#!/usr/bin/env bash
# The Debian packages on a real system, inside a throwaway container booting systemd (run by
# package.sh): installed with dpkg, the command's texts, the desktop role from the package, the
# bell service through the verbs ringing a loopback device, an upgrade, then removal (the service goes with
# the package) and purge (the account goes, the operator's configuration stays, owned by root),
# with nothing of the packages left behind.
#
#   tests/system/package_box.sh <folder holding the .deb files>
set -uo pipefail
debs=$(readlink -f "${1:?the folder of the packages}")
exe=tollkeeper  # as installed, from the PATH
work=$(mktemp -d)
source "$(dirname "$0")/lib.sh"
cleanup() {
  [ -n "${device_pid:-}" ] && kill "$device_pid" 2>/dev/null
  [ -n "${desktop_pid:-}" ] && kill "$desktop_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Container images carry a policy-rc.d that forbids maintainer scripts to touch services (this
# box is made of this machine's own files); a real machine has none, and that is what is tested.
rm -f /usr/sbin/policy-rc.d

step "install the packages with dpkg"
if ! dpkg -i "$debs"/tollkeeper_*.deb "$debs"/tollkeeper-desktop_*.deb; then
  fail "dpkg -i"
  finish "packages"
fi
for p in tollkeeper tollkeeper-desktop; do
  dpkg -L "$p" | while read -r f; do [ -d "$f" ] || echo "$f"; done
done >"$work/files"
echo "$(wc -l <"$work/files") files installed"
check "the module is in the private library folder" grep -qx /usr/lib/tollkeeper/tollkeeper-gui.so "$work/files"

step "the command's texts"
check "--version names the package's version" \
  test "$(tollkeeper --version)" = "Tollkeeper $(dpkg-query -W -f='${Version}' tollkeeper)"
check "--help exits 0" bash -c "tollkeeper --help | grep -q '^Usage: tollkeeper'"
check "the manual page is installed" man -w tollkeeper
if pkaction --action-id com.velmora.tollkeeper.install-service --verbose >"$work/action" 2>&1; then
  check "polkit's prompt says what is asked" grep -q "to install the bell service" "$work/action"
  # What the desktop runs to install the service picks that action and no other: a rule lets an
  # operator have it without a password, and the same verb without the leading word is refused.
  useradd --create-home tkoperator
  cat >/etc/polkit-1/rules.d/10-tollkeeper-test.rules <<'JS'
polkit.addRule(function(action, subject) {
  if (action.id == "com.velmora.tollkeeper.install-service" && subject.user == "tkoperator")
    return polkit.Result.YES;
});
JS
  sleep 1  # polkitd reloads its rules when the folder changes
  runuser -u tkoperator -- pkexec --disable-internal-agent /usr/bin/tollkeeper --service-control install
  check "without the verb first, pkexec's generic action refuses" test $? -eq 127
  check "nothing was installed then" test ! -e /etc/systemd/system/$unit
  runuser -u tkoperator -- pkexec --disable-internal-agent /usr/bin/tollkeeper install \
    --service-control install
  check "the elevated install ran under the install action" test $? -eq 0
  check "and installed the service" test -e /etc/systemd/system/$unit
  tollkeeper --service-control uninstall
  rm /etc/polkit-1/rules.d/10-tollkeeper-test.rules
else
  echo "polkit does not answer in this container (no D-Bus): the actions are not checked here"
fi

step "the desktop role runs from the package"
mkdir "$work/desktop"
TOLLKEEPER_DATA_DIR="$work/desktop" QT_QPA_PLATFORM=offscreen tollkeeper >"$work/desktop.out" 2>&1 &
desktop_pid=$!
if wait_for 20 grep -qs tollkeeper-gui.so "/proc/$desktop_pid/maps"; then
  check "the window's module took Qt Widgets in" grep -q libQt6Widgets "/proc/$desktop_pid/maps"
  sleep 1
  check "the window stays open" kill -0 "$desktop_pid"
else
  fail "the desktop role did not load its module"; cat "$work/desktop.out"
fi
kill "$desktop_pid" 2>/dev/null
wait "$desktop_pid" 2>/dev/null
desktop_pid=

step "the bell service through the verbs"
verb install
check "the service account exists" getent passwd tollkeeper
verb start
check "the service is active" test "$(prop ActiveState)" = active
port=47812
start_device "$port" "$work/received"
schedule_bell "$port" "$data/config.json"
expect_bell "$work/received" "$data/service.log"
check "the service maps no Qt" bash -c "! grep -q libQt6 /proc/$(prop MainPID)/maps"
verb stop
check "the service is inactive" test "$(prop ActiveState)" = inactive
verb uninstall
check "uninstalled: systemd forgot the unit" test "$(prop LoadState)" = not-found

step "an upgrade restarts a running service on the new program"
verb install
verb start
before=$(prop MainPID)
check "dpkg -i over the installed packages" \
  dpkg -i "$debs"/tollkeeper_*.deb "$debs"/tollkeeper-desktop_*.deb
check "running on a new process" test "$(prop MainPID)" != "$before"
check "running again" test "$(prop ActiveState)" = active

step "removing the package takes a running service with it"
check "dpkg -r" dpkg -r tollkeeper-desktop tollkeeper
check "no unit file" test ! -e /etc/systemd/system/$unit
check "no boot link" test ! -e /etc/systemd/system/multi-user.target.wants/$unit
check "systemd forgot the unit" test "$(prop LoadState)" = not-found
check "no unit of ours anywhere" bash -c "! systemctl list-unit-files --all | grep -qi tollkeeper"
check "no service process" bash -c "! pgrep -u tollkeeper >/dev/null"
while read -r f; do
  if [ -e "$f" ] || [ -L "$f" ]; then fail "left after removal: $f"; fi
done <"$work/files"
check "the account stays until a purge" getent passwd tollkeeper
check "the configuration stays" test -f "$data/config.json"

step "purging removes the account and keeps the configuration"
check "dpkg -P" dpkg -P tollkeeper-desktop tollkeeper
check "no account" bash -c "! getent passwd tollkeeper"
check "no group" bash -c "! getent group tollkeeper"
check "the configuration is kept" test -f "$data/config.json"
check "nothing is owned by a vanished account" test -z "$(find "$data" -nouser -o -nogroup)"
check "dpkg knows neither package" \
  bash -c "! dpkg-query -W -f='\${Status}\n' tollkeeper tollkeeper-desktop 2>/dev/null | grep -q installed"

finish "packages"
