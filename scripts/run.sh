#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release
echo "Built the core library and its tests in build/."
echo "The bell service (tollkeeper --service) and the desktop application are not built yet;"
echo "there is no program to run. scripts/test.sh runs the test suite."
exit 1
