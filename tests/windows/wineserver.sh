#!/bin/sh
# Starts and ends the Wine server of the Windows build's test prefix. Wine's service manager only
# keeps a service alive while its server runs, so the tests start one that stays (persistent)
# before the first test and end exactly that one, by its process id, after the last.
#   wineserver.sh start|stop <prefix>
set -eu
action=$1
export WINEPREFIX="$2"
export WINEDEBUG=-all
export TZ="${TZ:-Europe/Paris}"
pidfile="$WINEPREFIX.wineserver.pid"

running() { [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; }

case "$action" in
  start)
    if running; then exit 0; fi
    mkdir -p "$WINEPREFIX"
    # In the foreground, so $! is the server itself; its output goes to a file, or ctest would
    # wait for the pipe it inherited.
    wineserver -f -p >"$WINEPREFIX.wineserver.log" 2>&1 </dev/null &
    echo $! >"$pidfile"
    # The first program of a server session boots the prefix (creating it on first use) and waits
    # for its services, the service manager among them. Not `wineboot -i`: as the first program it
    # boots once by itself and once more as asked, leaving two service managers that share one
    # pipe, so a service started by one registers its handler with the other and fails.
    if ! wine cmd /c exit >"$WINEPREFIX.wineboot.log" 2>&1 </dev/null; then
      cat "$WINEPREFIX.wineboot.log" >&2
      exit 1
    fi
    ;;
  stop)
    running || exit 0
    pid=$(cat "$pidfile")
    # Asks our server to end every process of the prefix, then ends the server itself.
    wineserver -k >/dev/null 2>&1 </dev/null || true
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$pidfile"
    ;;
  *)
    echo "usage: $0 start|stop <prefix>" >&2
    exit 2
    ;;
esac
