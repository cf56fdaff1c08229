#!/usr/bin/env bash
# Installs what is needed, builds, and runs the bell service in the foreground (Ctrl-C stops it).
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
echo "Ringing bells; Ctrl-C stops the service."
exec "$root/build/service/tollkeeper" --service
