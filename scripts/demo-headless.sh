#!/usr/bin/env bash
# The demo's walk on a virtual display (scripts/demo.sh runs it under xvfb-run): starts the client,
# logs in as the demo member the way a member would, and saves a screenshot at each step.
# Usage: demo-headless.sh PROGRAM SHOTS_DIR
set -euo pipefail
program=$1
shots=$2
export QT_QPA_PLATFORM=xcb

"$program" >"$shots/client.log" 2>&1 &
client=$!
trap 'kill "$client" 2>/dev/null || true' EXIT

shot() { sleep "$2"; import -window root "$shots/$1.png"; }
window() { timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -1; }

window '登陆窗口' >/dev/null
shot 1-login 2
xdotool type --delay 50 demo
xdotool key Return
xdotool type --delay 50 demo123
xdotool key Return

window 'Talvik问答知识库系统---' >/dev/null
shot 2-main-window 4

# The side bar's "全部问题" shows the question list.
xdotool mousemove 35 349 click 1
shot 3-question-list 3

# "Uses搜索器" on the tool bar opens the unit finder; look for a class there: TStringList when
# the build indexed the Pascal sources installed here, else one of the bundled demo units.
keyword=TPoint2D
"$(dirname "$program")/declseek-index" search TStringList >/dev/null 2>&1 && keyword=TStringList
xdotool mousemove 238 30 click 1
finder=$(window '对象所在单元搜索器')
sleep 1 # the finder's keyword edit takes the focus once the window is up
xdotool type --window "$finder" --delay 50 "$keyword"
xdotool mousemove --window "$finder" 356 22 click 1
shot 4-unit-finder 2
