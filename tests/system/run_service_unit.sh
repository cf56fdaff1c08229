#!/usr/bin/env bash
# Runs service_unit.sh inside a container that boots a real systemd (../shared/tools/systemd-box),
# where the project's root is /src. Exit 77 (a skip, never a pass) when containers cannot run here.
#
#   tests/system/run_service_unit.sh <path of the tollkeeper executable inside the project>
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exe=$(readlink -f "${1:?the tollkeeper executable}")
box="$root/../shared/tools/systemd-box"
skip() { echo "SKIP: $*"; exit 77; }
[ -x "$box" ] || skip "no systemd-box tool at $box"
[ "$(id -u)" -eq 0 ] || skip "booting a systemd container needs root"
case "$exe" in
  "$root"/*) inside="/src/${exe#"$root"/}" ;;
  *) echo "the executable must lie inside the project: $exe" >&2; exit 1 ;;
esac
"$box" --timeout 300 -- tests/system/service_unit.sh "$inside"
rc=$?
[ "$rc" -eq 77 ] && skip "containers cannot run on this machine (systemd-box exited 77)"
exit "$rc"
