#!/usr/bin/env bash
# The packages as an operator and a member get them: builds talvik-client and talvik-server
# (scripts/package.sh), checks them with lintian, installs them with apt (their Depends from the
# archive), starts the installed server as its systemd unit's ExecStart says, runs the installed
# client on a virtual display as an ordinary user whose login is remembered, checks that the member
# is logged in, that the question database landed in the member's data folder and that nothing
# under /usr or /etc changed, then purges both packages and checks that nothing of them is left.
# Runs as root on a machine where neither package is installed; loopback only.
# Usage: scripts/package-check.sh [OUT_DIR]   (OUT_DIR keeps the packages and a screenshot)
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "package-check.sh: needs root (it installs packages)" >&2; exit 2; }
if dpkg-query -W -f='${Status}' talvik-client talvik-server 2>/dev/null | grep -q installed; then
  echo "package-check.sh: talvik-client or talvik-server is installed already" >&2
  exit 2
fi

fail() { echo "package-check: FAILED: $*" >&2; exit 1; }
step() { echo "package-check: $*"; }

packages=$(bash scripts/package.sh "$@")
ls -l "$packages"/talvik-*.deb
work=$(mktemp -d /tmp/talvik-package-check.XXXXXX)
chmod 0711 "$work" # the server's state and the member's runtime folder lie inside
step "lintian"
lintian_ok=1
lintian --fail-on error --display-info "$packages"/talvik-*.deb >"$work/lintian" 2>&1 || lintian_ok=0
grep -v '^running with root privileges' "$work/lintian" || true
[ $lintian_ok -eq 1 ] || fail "lintian"
member=talvik-member
server="" client="" xvfb=""
cleanup() {
  for pid in $client $server $xvfb; do kill "$pid" 2>/dev/null || true; done
  for pid in $client $server $xvfb; do wait "$pid" 2>/dev/null || true; done
  if getent passwd "$member" >/dev/null; then userdel -r "$member" 2>/dev/null || true; fi
  if dpkg-query -W -f='${Status}' talvik-client talvik-server 2>/dev/null | grep -q installed; then
    apt-get purge -y -qq talvik-client talvik-server >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

step "apt-get install"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 \
  "$packages"/talvik-client_*.deb "$packages"/talvik-server_*.deb >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log"; fail "apt-get install"; }
grep 'talvik-client:' "$work/apt.log" || true
dpkg -L talvik-client talvik-server | sort -u >"$work/installed"
[ -s /var/lib/talvik-client/Uses.dat ] || fail "no unit index in /var/lib/talvik-client"
if [ -d /usr/share/fpcsrc ]; then keyword=TStringList; else keyword=TPoint2D; fi
found=$(declseek-index search "$keyword" --type class) || fail "the shared unit index does not find $keyword"
step "the shared unit index finds $keyword in $(echo "$found" | wc -l) units"

unit=/usr/lib/systemd/system/talvik-server.service
if command -v systemd-analyze >/dev/null; then
  step "systemd-analyze verify"
  systemd-analyze verify "$unit" || fail "systemd-analyze verify $unit"
fi
desktop-file-validate /usr/share/applications/org.talvik.OrvanaSystem.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.talvik.OrvanaSystem.metainfo.xml

# The server as its unit starts it: the unit's user, the environment file, ExecStart with the
# state directory (%S) in a temporary folder; a demo community on ports the system picks.
step "talvik-server as its unit starts it"
install -d -m 0750 -o talvik-server -g talvik-server "$work/state/talvik-server"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
set -a
# shellcheck disable=SC1091
. /etc/default/talvik-server
set +a
TALVIK_SERVER_ARGS="$TALVIK_SERVER_ARGS --seed demo --listen 127.0.0.1:0 --http 127.0.0.1:0"
export TALVIK_SERVER_ARGS
runuser -u talvik-server -- sh -c "exec ${exec_start//%S/$work/state}" >"$work/server.log" 2>&1 &
server=$!
address() { sed -n "s/.*listening $1 \\([0-9.]*:[0-9]*\\).*/\\1/p" "$work/server.log" | head -1; }
for _ in $(seq 100); do
  [ -n "$(address http)" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$work/server.log"; fail "talvik-server ended"; }
  sleep 0.1
done
messages=$(address messages) http=$(address http)
[ -n "$http" ] || { cat "$work/server.log"; fail "talvik-server did not listen"; }

# A member whose login the client remembers (the digest: no credential store answers here).
step "the installed client as an ordinary user"
useradd -m -s /bin/bash "$member"
home=$(getent passwd "$member" | cut -d: -f6)
config="$home/.config/Talvik"
runuser -u "$member" -- mkdir -p -m 0700 "$home/.config" "$config"
digest=$(printf %s demo123 | md5sum | cut -c9-24)
sed -e "s/^Port=.*/Port=${messages##*:}/" -e "s#http://127.0.0.1:24681/#http://$http/#" \
  /usr/share/talvik/Config.dat >"$work/Config.dat"
printf '\r\n[Login]\r\nUserName=demo\r\nSavePwd=1\r\nAutoLogin=1\r\nPassWordMd5=%s\r\n' "$digest" \
  >>"$work/Config.dat"
install -m 0600 -o "$member" -g "$member" "$work/Config.dat" "$config/Config.dat"

# Every file's size, times and mode: a write, rename or chmod changes the change time at least.
snapshot() {
  find /usr /etc -xdev -printf '%p %y %s %m %U:%G %T@ %C@\n' 2>/dev/null | sort
}
snapshot >"$work/before"

display=":$((90 + RANDOM % 60))"
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
runtime="$work/runtime"
install -d -m 0700 -o "$member" -g "$member" "$runtime"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
runuser -u "$member" -- env -i HOME="$home" USER="$member" LOGNAME="$member" PATH=/usr/bin:/bin \
  LANG=C.UTF-8 DISPLAY="$display" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb \
  QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
  OrvanaSystem >"$work/client.log" 2>&1 &
client=$!

x() { DISPLAY=$display "$@"; }
# The first visible window named $1, within $2 half seconds while the client runs; "" if none.
visible_window() {
  for _ in $(seq "$2"); do
    x xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 && return 0
    kill -0 "$client" 2>/dev/null || return 0
    sleep 0.5
  done
}

database="$home/.local/share/Talvik/Data/DataFile.dat"
published=$(sed -n 's/.*published .* md5 \([0-9a-f]*\).*/\1/p' "$work/server.log" | head -1)
window=$(visible_window 'Talvik问答知识库系统---' 120)
sleep 3 # the main window's panels finish loading for the picture
x import -window root "$packages/installed-client.png" || true
step "screenshot: $packages/installed-client.png"
[ -n "$window" ] || { cat "$work/client.log"; fail "no main window: the member is not logged in"; }
step "main window: $(x xdotool getwindowname "$window")"
grep -q ' demo 10001 errorid 1000000 ' "$work/server.log" \
  || { cat "$work/server.log"; fail "no successful login of demo in the server's log"; }
[ -f "$database" ] || fail "no question database in $database"
[ "$(md5sum <"$database" | cut -c1-32)" = "$published" ] || fail "$database is not the published one"
[ "$(stat -c %U "$database")" = "$member" ] || fail "$database does not belong to $member"
[ "$(stat -c %a "$home/.local/share/Talvik")" = 700 ] || fail "the member's data folder is not owner-only"

# "Uses搜索器": the installed library, searching the shared index.
x xdotool mousemove 238 30 click 1
finder=$(visible_window '对象所在单元搜索器' 40)
[ -n "$finder" ] || fail "the unit finder did not open"
sleep 1 # its keyword edit takes the focus once it shows
x xdotool type --window "$finder" --delay 20 "$keyword"
x xdotool mousemove --window "$finder" 356 22 click 1
sleep 2
x import -window root "$packages/installed-unit-finder.png" || true
[ -z "$(visible_window '^提示$' 1)" ] || fail "the unit finder reported an error"
step "the unit finder searched for $keyword: $packages/installed-unit-finder.png"
kill "$client"
wait "$client" 2>/dev/null || true
client=""

snapshot >"$work/after"
if ! diff "$work/before" "$work/after" >"$work/changed"; then
  cat "$work/changed"
  fail "the client changed files under /usr or /etc"
fi
step "nothing under /usr or /etc changed"

kill "$server"
wait "$server" 2>/dev/null || true
server=""

step "apt-get purge"
apt-get purge -y -qq -o DPkg::Lock::Timeout=300 talvik-client talvik-server >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log"; fail "apt-get purge"; }
left=()
while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  dpkg-query -S "$path" >/dev/null 2>&1 || left+=("$path")
done <"$work/installed"
for path in /var/lib/talvik-client /var/lib/talvik-server /etc/default/talvik-server \
  /etc/systemd/system/multi-user.target.wants/talvik-server.service; do
  if [ -e "$path" ] || [ -L "$path" ]; then left+=("$path"); fi
done
if getent passwd talvik-server >/dev/null; then left+=("user talvik-server"); fi
if getent group talvik-server >/dev/null; then left+=("group talvik-server"); fi
[ ${#left[@]} -eq 0 ] || fail "left after purge: ${left[*]}"
step "purged: nothing of either package is left"
step "passed"
