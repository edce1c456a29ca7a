#!/usr/bin/env bash
# The client's start-up and memory, measured from outside as a member sees them, on a virtual
# display with the bundled server on loopback. Usage: bench/ui/ui-bench.sh [BUILD_DIR] [RUNS]
#   login    process start to the login dialog's window on the screen
#   floor    process start to a bare QApplication's window showing one web view of the banner
#   auto     process start, with a remembered automatic login and a current database, to the
#            main window on the screen
#   memory   the logged-in client's proportional set size with its web-engine helpers
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
work=$(mktemp -d /tmp/talvik-uibench.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb
display=":$((60 + RANDOM % 30))"
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=$display
sleep 1

# A program directory of its own: the bench's settings never touch build/bin.
cp -r "$build/bin" "$work/bin"
"$build/bin/talvik-server" --data "$work/data" --seed demo --listen 127.0.0.1:0 --http 127.0.0.1:0 \
  >"$work/server.log" 2>&1 &
for _ in $(seq 100); do grep -q 'listening http' "$work/server.log" && break; sleep 0.1; done
msg=$(sed -n 's/.*listening messages .*:\([0-9]*\).*/\1/p' "$work/server.log" | head -1)
http=$(sed -n 's/.*listening http .*:\([0-9]*\).*/\1/p' "$work/server.log" | head -1)
base="http://127.0.0.1:$http/"
config() { # $1: the [Login] section, or nothing
  printf '[Server]\r\nhost=127.0.0.1\r\nPort=%s\r\n[Web]\r\nAskWebURL=%sask/\r\nMainWebURL=%s\r\nBBSWebURL=%sbbs/\r\n%s' \
    "$msg" "$base" "$base" "$base" "${1:-}" >"$work/bin/Config.dat"
}
cp "$work/data/published/DataFile.dat" "$work/bin/Data/QuestionData.dat"

# Milliseconds from starting COMMAND to a window named TITLE; the program is ended afterwards.
time_to_window() {
  local title=$1; shift
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  local pid=$!
  xdotool search --sync --onlyvisible --name "$title" >/dev/null
  end=$(date +%s%N)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo $(( (end - start) / 1000000 ))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
report() { # $1 name; reads one figure a line
  local values; values=$(cat)
  printf '%-8s median %5s ms   (runs: %s)\n' "$1" "$(echo "$values" | median)" "$(echo "$values" | tr '\n' ' ')"
}

config
for _ in $(seq "$runs"); do time_to_window '登陆窗口' "$work/bin/OrvanaSystem"; done | report login
for _ in $(seq "$runs"); do time_to_window BannerFloor "$build/bench/banner-floor" "${base}adfile/loginbanner.swf"; done | report floor
config $'[Login]\r\nSavePwd=1\r\nAutoLogin=1\r\nUserName=demo\r\nPassWord=demo123\r\n'
for _ in $(seq "$runs"); do time_to_window 'Talvik问答知识库系统---http' "$work/bin/OrvanaSystem"; done | report auto

# Memory: logged in, every panel loaded (the recommended page, the notices), then PSS summed over
# the client and its web-engine helpers.
"$work/bin/OrvanaSystem" >/dev/null 2>&1 &
client=$!
xdotool search --sync --onlyvisible --name 'Talvik问答知识库系统---http' >/dev/null
sleep 5
children() { pgrep -P "$1" || true; }
pids=$client
for p in $(children "$client"); do pids="$pids $p $(children "$p" | tr '\n' ' ')"; done
total=0
for p in $pids; do
  kb=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)
  total=$((total + ${kb:-0}))
done
echo "memory   PSS $((total / 1024)) MiB over $(echo $pids | wc -w) processes (client and web-engine helpers)"
kill "$client"
