#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   scripts/build.sh [release|asan|tsan|fuzz|windows]   (default: release)
# windows: cross-built with mingw-w64 into build-win (service/tollkeeper.exe and the core tests,
# which ctest runs under Wine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-release}
jobs=${JOBS:-$(nproc)}
case "$flavour" in
  release) dir=build;      args=(-DTK_WERROR=ON) ;;
  asan)    dir=build-asan; args=(-DTK_WERROR=ON -DTK_SANITIZE=ON -DTK_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug) ;;
  tsan)    dir=build-tsan; args=(-DTK_WERROR=ON -DTK_TSAN=ON -DTK_BUILD_BENCH=OFF "-DTK_TEST_AREAS=devices;engine;service" -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  fuzz)    dir=build-fuzz; args=(-DTK_FUZZ=ON -DTK_SANITIZE=ON -DTK_BUILD_TESTS=OFF -DTK_BUILD_BENCH=OFF
                                 -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  windows) dir=build-win; args=(-DTK_WERROR=ON -DTK_BUILD_BENCH=OFF
                                 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
                                 -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/$dir" -G Ninja "${args[@]}" >/dev/null
if [ "$flavour" = fuzz ]; then
  cmake --build "$root/$dir" -j "$jobs" --target fuzzers   # the fuzzers need nothing else
else
  cmake --build "$root/$dir" -j "$jobs"
fi
