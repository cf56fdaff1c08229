#!/usr/bin/env bash
# Installs what is needed, builds, and runs Tollkeeper:
#   scripts/run.sh             the desktop application (needs a display)
#   scripts/run.sh --service   the bell service in the foreground, without a window (Ctrl-C stops it)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release
if [ -z "${TOLLKEEPER_DATA_DIR:-}" ]; then
  machine=/var/lib/velmora/tollkeeper
  if ! mkdir -p "$machine" 2>/dev/null || [ ! -w "$machine" ]; then
    # Without the rights for the machine-wide folder, keep the data beside the build.
    export TOLLKEEPER_DATA_DIR="$root/run-data"
  fi
fi
echo "Data folder: ${TOLLKEEPER_DATA_DIR:-/var/lib/velmora/tollkeeper} (config.json, service.log)"
if [ "${1:-}" = "--service" ]; then
  echo "Ringing bells; Ctrl-C stops the service."
  exec "$root/build/service/tollkeeper" --service
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display here: the desktop application needs one. Without a window:" >&2
  echo "  scripts/run.sh --service" >&2
  exit 1
fi
exec "$root/build/service/tollkeeper"
