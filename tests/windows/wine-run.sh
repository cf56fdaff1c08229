#!/bin/sh
# The emulator of the Windows build's tests: runs one Windows program under Wine in the build's
# own prefix, quietly, in the time zone the tests expect (Wine takes it from the Linux side).
#   wine-run.sh <prefix> <program.exe> [arguments...]
export WINEPREFIX="$1"
export WINEDEBUG=-all
export TZ="${TZ:-Europe/Paris}"
shift
exec wine "$@"
