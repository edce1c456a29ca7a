#!/usr/bin/env bash
# Starts OrvanaSystem again and again on a virtual display and asks it to end (SIGTERM) after a
# random delay, so that the signal lands at every moment of the start; counts how the runs ended.
#   scripts/stop-at-start.sh [-n RUNS=300] [-d MAX_DELAY_MS=1500] [-b BIN_DIR=build/bin]
#                            [--server | --login] [--keyring]
# --server: a talvik-server of its own on free loopback ports, whose pages the windows load.
# --login: the same, and a remembered automatic login of the demo member, so that the signal also
# meets the connection, the login and the download.
# --keyring: a session bus of its own with gnome-keyring's Secret Service on it, and a remembered
# member without a digest, so that every start asks the credential store.
# Outcomes: exit0 (ended as "退出系统" does), sigterm (the signal came before the program handles it,
# ended by the system), hung (still alive 20 s after the signal, then killed), anything else is a
# fault: its output and its backtrace (from the live process or the core) stay in the work folder,
# which is removed when there was none.
set -euo pipefail
runs=300 max_delay=1500 bin=build/bin server=0 login=0 keyring=0
top=$(realpath "$(dirname "$0")/..")
while [ $# -gt 0 ]; do
  case $1 in
    -n) runs=$2; shift 2 ;;
    -d) max_delay=$2; shift 2 ;;
    -b) bin=$2; shift 2 ;;
    --server) server=1; shift ;;
    --login) server=1 login=1; shift ;;
    --keyring) keyring=1; shift ;;
    *) echo "usage: $0 [-n RUNS] [-d MAX_DELAY_MS] [-b BIN_DIR] [--server|--login] [--keyring]" >&2
       exit 2 ;;
  esac
done
bin=$(realpath "$bin")
command -v Xvfb >/dev/null || { echo "needs Xvfb" >&2; exit 2; }

work=$(mktemp -d /tmp/stop-at-start.XXXXXX)
mkdir -p "$work/bin" "$work/runtime"
chmod 700 "$work/runtime"
cp "$bin/OrvanaSystem" "$bin/Config.dat" "$bin/QuestionData.udl" "$work/bin/"
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT

# Waits until FILE holds TEXT (at most 10 s).
await() {
  for ((tick = 0; tick < 100; tick++)); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

Xvfb -displayfd 5 -screen 0 1280x900x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
pids+=($!)
await "$work/display" . || { echo "Xvfb did not start" >&2; exit 2; }
display=$(cat "$work/display")

if [ $server -eq 1 ]; then
  port=$((30000 + RANDOM % 20000))
  "$bin/talvik-server" --data "$work/server" --seed demo --listen "127.0.0.1:$port" \
    --http "127.0.0.1:$((port + 1))" >"$work/server.log" 2>&1 &
  pids+=($!)
  await "$work/server.log" 'listening http' || { cat "$work/server.log" >&2; exit 2; }
  web="http://127.0.0.1:$((port + 1))/"
  printf '[Server]\r\nhost=127.0.0.1\r\nPort=%s\r\n[Web]\r\nMainWebURL=%s\r\nAskWebURL=%sask/\r\n' \
    "$port" "$web" "$web" >"$work/bin/Config.dat"
  # The 16-digit login digest of "demo123".
  [ $login -eq 0 ] || printf '[Login]\r\nSavePwd=1\r\nAutoLogin=1\r\nUserName=demo\r\nPassWordMd5=4bf2d8728120d052\r\n' \
    >>"$work/bin/Config.dat"
  cp "$work/bin/Config.dat" "$work/Config.dat"
fi

if [ $keyring -eq 1 ]; then
  export HOME="$work/home" XDG_DATA_HOME="$work/home/data"
  mkdir -p "$XDG_DATA_HOME"
  dbus-daemon --config-file="$top/tests/platform/session-bus.conf" --nofork --print-address=6 \
    6>"$work/bus" 2>/dev/null &
  pids+=($!)
  await "$work/bus" . || { echo "dbus-daemon did not start" >&2; exit 2; }
  export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")
  printf session | XDG_RUNTIME_DIR="$work/runtime" gnome-keyring-daemon --foreground --unlock \
    --components=secrets >"$work/keyring.log" 2>&1 &
  pids+=($!)
  sleep 2
  printf '\r\n[Login]\r\nSavePwd=1\r\nAutoLogin=0\r\nUserName=demo\r\n' >>"$work/bin/Config.dat"
fi

declare -A outcome
ulimit -c unlimited
for ((run = 1; run <= runs; run++)); do
  dir="$work/run$run"
  mkdir "$dir"
  [ $login -eq 1 ] && cp "$work/Config.dat" "$work/bin/Config.dat" && rm -rf "$work/bin/Data"
  (cd "$dir" && exec env DISPLAY=":$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
    QTWEBENGINE_DISABLE_SANDBOX=1 "$work/bin/OrvanaSystem" >"$dir/out.txt" 2>&1) &
  app=$!
  sleep "$(awk -v ms=$((RANDOM % (max_delay + 1))) 'BEGIN { print ms / 1000 }')"
  kill -TERM "$app" 2>/dev/null || true
  for ((tick = 0; tick < 200; tick++)); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  status=hung
  if kill -0 "$app" 2>/dev/null; then
    gdb -batch -p "$app" -ex "thread apply all bt" >"$dir/backtrace.txt" 2>&1 || true
    kill -KILL "$app"
    wait "$app" 2>/dev/null || true
  else
    code=0
    wait "$app" || code=$?
    case $code in
      0) status=exit0 ;;
      143) status=sigterm ;;
      *) status="status$code" ;;
    esac
  fi
  outcome[$status]=$((${outcome[$status]:-0} + 1))
  if [ "$status" = exit0 ] || [ "$status" = sigterm ]; then
    rm -rf "$dir"
    continue
  fi
  echo "run $run: $status ($dir)" >&2
  core=$(find "$dir" -maxdepth 1 -name 'core*' | head -1)
  if [ -n "$core" ]; then
    gdb -batch -ex "thread apply all bt" "$work/bin/OrvanaSystem" "$core" >"$dir/backtrace.txt" 2>&1
    rm -f "$core"
  fi
done
for status in "${!outcome[@]}"; do echo "$status ${outcome[$status]}"; done | sort
faults=$(find "$work" -maxdepth 1 -name 'run[0-9]*' | wc -l)
if [ "$faults" -eq 0 ]; then
  rm -rf "$work"
else
  echo "work folder: $work"
fi
