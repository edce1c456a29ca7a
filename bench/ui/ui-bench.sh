#!/usr/bin/env bash
# The client's start-up and memory, measured from outside as a member sees them: a virtual display
# with openbox managing the windows, the bundled server on loopback. Usage:
#   bench/ui/ui-bench.sh [BUILD_DIR] [RUNS]
# Each time runs from the process start to the window's map event (window-wait: the moment the X
# server makes the window, in its window manager's frame, viewable), beside its floor from the
# same turn; the cases take turns within each run:
#   login      OrvanaSystem to its login dialog          floor: a bare QApplication's empty window
#   auto       automatic login, current database,        floor: main-floor, the client object's
#              to the main window                               login and the recommended page in
#   download   automatic login that downloads the demo          one bare window, with the same
#              database, to the main window                     download where there is one
#   memory     the logged-in client's proportional set size, per process with its web-engine
#              helpers, five seconds after the main window shows
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
work=$(mktemp -d /tmp/talvik-uibench.XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
display=":$((60 + RANDOM % 30))"
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=$display
sleep 1
openbox >"$work/openbox.log" 2>&1 &
sleep 1

# A program directory of its own: the bench's settings never touch build/bin.
cp -r "$build/bin" "$work/bin"
"$build/bin/talvik-server" --data "$work/data" --seed demo --listen 127.0.0.1:0 --http 127.0.0.1:0 \
  >"$work/server.log" 2>&1 &
for _ in $(seq 100); do grep -q 'listening http' "$work/server.log" && break; sleep 0.1; done
msg=$(sed -n 's/.*listening messages .*:\([0-9]*\).*/\1/p' "$work/server.log" | head -1)
http=$(sed -n 's/.*listening http .*:\([0-9]*\).*/\1/p' "$work/server.log" | head -1)
base="http://127.0.0.1:$http/"
autologin=$'[Login]\r\nSavePwd=1\r\nAutoLogin=1\r\nUserName=demo\r\nPassWord=demo123\r\n'
# $1: the [Login] section, or nothing; $2: "current" or "none", the local question database.
# Written before every run: a login rewrites the settings and a download replaces the database.
prepare() {
  printf '[Server]\r\nhost=127.0.0.1\r\nPort=%s\r\n[Web]\r\nAskWebURL=%sask/\r\nMainWebURL=%s\r\nBBSWebURL=%sbbs/\r\n%s' \
    "$msg" "$base" "$base" "$base" "${1:-}" >"$work/bin/Config.dat"
  rm -f "$work/bin/Data/DataFile.dat" "$work/bin/Data/TempDataFile.dat"
  [ "$2" = none ] || cp "$work/data/published/DataFile.dat" "$work/bin/Data/DataFile.dat"
}

wait_for() { "$build/bench/window-wait" --timeout 60 "$@" 2>>"$work/programs.log"; }
client=("$work/bin/OrvanaSystem")
floor=("$build/bench/main-floor" "$work/bin" demo demo123)
main='Talvik问答知识库系统---http'
for run in $(seq "$runs"); do
  prepare "" current;             echo "login $(wait_for '登陆窗口' -- "${client[@]}")"
  echo "login-floor $(wait_for BareWindow -- "$build/bench/bare-window")"
  prepare "$autologin" current;  echo "auto $(wait_for "$main" -- "${client[@]}")"
  prepare "" current;            echo "auto-floor $(wait_for MainFloor -- "${floor[@]}")"
  prepare "$autologin" none;     echo "download $(wait_for "$main" -- "${client[@]}")"
  prepare "" none;               echo "download-floor $(wait_for MainFloor -- "${floor[@]}")"
done >"$work/times"
for name in login login-floor auto auto-floor download download-floor; do
  values=$(awk -v n="$name" '$1 == n {print $2}' "$work/times")
  printf '%-15s median %7s ms   (runs: %s)\n' "$name" \
    "$(echo "$values" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')" "$(echo $values)"
done

# Memory: logged in, every panel loaded (the recommended page, the notices), then per process the
# proportional set size (PSS: shared pages split among the processes mapping them) and the private
# pages. Other programs on the machine mapping the engine's library lower the PSS: they are counted.
prepare "$autologin" current
read -r _ client_pid < <(wait_for --keep "$main" -- "${client[@]}")
sleep 5
descendants() { for c in $(pgrep -P "$1" || true); do echo "$c"; descendants "$c"; done; }
kind() { # the client, or a helper by its --type switch; the zygote's children are renderers
  local args parent
  args=$(tr '\0' '\n' <"/proc/$1/cmdline")
  parent=$(awk '{print $4}' "/proc/$1/stat")
  if ! grep -q -- '^--type=' <<<"$args"; then echo client
  elif grep -q -- '--type=zygote' "/proc/$parent/cmdline"; then echo renderer
  elif grep -qx -- --no-zygote-sandbox <<<"$args"; then echo zygote-unsandboxed
  else sed -n 's/^--type=//p' <<<"$args"; fi
}
total=0 private=0
for p in $client_pid $(descendants "$client_pid"); do
  read -r pss priv < <(awk '/^Pss:/ {p = $2} /^Private_(Clean|Dirty):/ {v += $2}
                           END {print p, v}' "/proc/$p/smaps_rollup")
  printf 'memory   %-18s PSS %7d KiB   private %7d KiB\n' "$(kind "$p")" "$pss" "$priv"
  total=$((total + pss)) private=$((private + priv))
done
echo "memory   PSS $((total / 1024)) MiB in all, private $((private / 1024)) MiB"
ours=" $client_pid $(descendants "$client_pid" | tr '\n' ' ')"
others=0
for f in $(grep -l libQt6WebEngineCore /proc/[0-9]*/maps 2>/dev/null); do
  p=${f#/proc/}; p=${p%/maps}
  [[ $ours == *" $p "* ]] || others=$((others + 1))
done
echo "memory   other processes mapping the engine's library: $others"
kill "$client_pid"
for _ in $(seq 100); do kill -0 "$client_pid" 2>/dev/null || break; sleep 0.1; done
