#!/usr/bin/env bash
# Installs what is needed, builds and runs every test: the warning-clean build, the
# AddressSanitizer/UBSan build, the ThreadSanitizer build of the threaded areas, a short run
# of every fuzz target, the Windows cross build with its tests under Wine, and the Debian
# packages (built, linted, installed in a container). Every stage runs even when an earlier one
# failed, so a single run reports them all; the summary at the end names each stage, and the
# exit status is 1 when any failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if ! "$root/scripts/setup.sh"; then
  echo "Installing the packages failed; nothing was built or tested." >&2
  exit 1
fi
jobs=${JOBS:-$(nproc)}

summary=()
failed=0

# stage <name> <flavour> <command>...: builds one flavour, then runs the command that tests it
# ("-": the command builds what it needs). A failed build fails the stage without its tests.
stage() {
  local name=$1 flavour=$2 started=$SECONDS outcome
  shift 2
  echo "=== $name: building"
  if [ "$flavour" != - ] && ! "$root/scripts/build.sh" "$flavour"; then
    outcome="FAILED  $name (the build failed)"
  else
    echo "=== $name: testing"
    if "$@"; then
      outcome="passed  $name"
    else
      outcome="FAILED  $name (its tests failed)"
    fi
  fi
  [[ $outcome == passed* ]] || failed=1
  summary+=("$outcome, $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s")
  echo "=== $outcome"
}

stage "release build + ctest" release ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
stage "AddressSanitizer build + ctest" asan \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"
# Only the areas with threads of their own need ThreadSanitizer.
stage "ThreadSanitizer build + ctest" tsan \
  ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs"
stage "fuzz build + run" fuzz env FUZZ_SECONDS="${FUZZ_SECONDS:-20}" "$root/scripts/fuzz.sh"
# The Windows executables' core tests and the service on Wine's service manager.
stage "Windows cross build + ctest under Wine" windows \
  ctest --test-dir "$root/build-win" --output-on-failure -j "$jobs"
stage "Debian packages: build, lint, install in a container" - "$root/tests/system/package.sh"

echo
echo "Summary:"
printf '  %s\n' "${summary[@]}"
if [ "$failed" -ne 0 ]; then
  echo "Some stages failed (see above)."
  exit 1
fi
echo "All tests passed."
