#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts the bundled community server with the demo
# community on the ports the shipped "Config.dat" names (messages 127.0.0.1:24680, web pages
# http://127.0.0.1:24681/), and runs OrvanaSystem against it. The server stops when the client
# ends, also on Ctrl+C.
#
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the same runs on a virtual one (xvfb-run): the
# demo member logs in by itself, screenshots of the login dialog, the main window, the question
# list and the unit finder are written to a folder printed at the end, and the demo ends.
#
# Usage: scripts/demo.sh [DATA_DIR]   (default: a fresh temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
bash scripts/install-deps.sh
build=${TALVIK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${TALVIK_JOBS:-2}" --target OrvanaSystem talvik-server
bin="$top/$build/bin"

data=${1:-$(mktemp -d /tmp/talvik-demo.XXXXXX)}
log="$data.server.log"
# The web engine refuses its sandbox as root.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

"$bin/talvik-server" --data "$data" --seed demo >"$log" 2>&1 &
server=$!
stop() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}
trap stop EXIT
trap 'exit 130' INT TERM
for _ in $(seq 100); do
  grep -q 'listening http' "$log" && break
  kill -0 "$server" 2>/dev/null || { cat "$log" >&2; echo "talvik-server did not start" >&2; exit 1; }
  sleep 0.1
done

cat <<EOF
Community server running with the demo data in $data (log: $log).
Log in with the account   demo / demo123   (a member)
                     or   admin / admin123 (a moderator, who may report chat-group members).
EOF

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bin/OrvanaSystem"
else
  shots=$(mktemp -d /tmp/talvik-demo-shots.XXXXXX)
  echo "No display: running on a virtual one; screenshots go to $shots"
  xvfb-run -a -s "-screen 0 1280x900x24 -nolisten tcp" \
    bash "$top/scripts/demo-headless.sh" "$bin/OrvanaSystem" "$shots"
  echo "Screenshots:"
  ls -1 "$shots"/*.png
fi
