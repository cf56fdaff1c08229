#!/usr/bin/env bash
# Runs every libFuzzer target of build-fuzz for FUZZ_SECONDS each (default 20).
# A longer run: FUZZ_SECONDS=600 scripts/fuzz.sh [target...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-20}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$root"/build-fuzz/fuzz/fuzz_*; do [ -x "$f" ] && targets+=("$(basename "$f")"); done
fi
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  work="$root/build-fuzz/corpus/$name"
  mkdir -p "$work"
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds+=("$root/fuzz/corpus/$name")
  echo "== $t for ${seconds}s"
  (cd "$root/build-fuzz" && "./fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=0 "$work" "${seeds[@]}" 2>&1 | tail -n 3)
  # libFuzzer exits non-zero and writes crash-* when it finds something.
  if ls "$root/build-fuzz"/crash-* "$root/build-fuzz"/leak-* "$root/build-fuzz"/timeout-* >/dev/null 2>&1; then
    echo "fuzzer $t found a failing input" >&2
    exit 1
  fi
done
