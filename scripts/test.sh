#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: the warning-clean build, the
# AddressSanitizer/UBSan build, the ThreadSanitizer build of the threaded areas, and a short run
# of every fuzz target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=${JOBS:-$(nproc)}

"$root/scripts/build.sh" release
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

"$root/scripts/build.sh" asan
ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

# Only the areas with threads of their own need ThreadSanitizer.
"$root/scripts/build.sh" tsan
ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs"

"$root/scripts/build.sh" fuzz
FUZZ_SECONDS=${FUZZ_SECONDS:-20} "$root/scripts/fuzz.sh"
echo "All tests passed."
