#!/bin/bash
# A newcomer's first run on the desktop, driven by real X input events (xdotool) through the game's
# window: the first-start notice, the launch advert, the menu, a mission's panels, pause and
# resume, a win, then a loss in a second run. Each step waits for the game's log to show what a
# player would see. Run under a virtual display: flow.sh GAME WORKDIR
set -u
GAME=$1
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK"
export LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2
LOG=""
PID=0
MARK=0

. "$(dirname "$0")/common.sh"

# Fails if a line matching PATTERN showed since the last mark.
not_seen() {
  tail -n +$((MARK + 1)) "$LOG" | grep -q -e "$1" && fail "unexpected: \"$1\""
  return 0
}

key() { xdotool key "$1"; }
click() { xdotool mousemove "$1" "$2" sleep 0.1 mousedown 1 sleep 0.1 mouseup 1; }

stop() {
  kill "$PID" 2>/dev/null
  wait "$PID" 2>/dev/null
  PID=0
}

# Closes every full-screen advert that comes up within two and a half seconds, with Escape once it
# may be closed (presses before that must do nothing, here or behind it).
adverts() {
  local quiet=0 up closed
  while [ "$quiet" -lt 25 ]; do
    up=$(grep -c 'advert: .* is up' "$LOG")
    closed=$(grep -c 'advert: closed' "$LOG")
    if [ "$up" -gt "$closed" ]; then
      key Escape
      sleep 0.3
      quiet=0
    else
      sleep 0.1
      quiet=$((quiet + 1))
    fi
  done
}

# Short adverts keep the run bounded: the data with a 1.5 s advert countdown.
cp -r "$(dirname "$0")/../../data" "$WORK/root"
sed -i 's/"fullscreen_seconds": [0-9.]*/"fullscreen_seconds": 1.5/' "$WORK/root/settings.json"

# ---- The first start and the menu, up to a mission's start.
start first --fresh-data --data-root "$WORK/root"
see "panel: /Canvas/PrivacyPanel is up" 30
sleep 0.5
click 490 581  # Agree
see "panel: /MainCanvas/MainPanel is up" 30
see 'advert: .* is up' 20
key Escape  # too early to close it: nothing happens, here or behind
sleep 0.5
not_seen "advert: closed"
sleep 1.5
key Escape
see "advert: closed" 15
sleep 1
not_seen "ExitPanel"
not_seen "advert: .* is up"
key Return  # the main panel's main button: Play
see "panel: /PickerCanvas/LevelPanel is up" 15
click 480 300  # level 2, locked
see "notice: Locked: win level 1" 15
key Down
key Return  # level 1, focused
see "panel: /ArmouryCanvas/StorePanel is up" 15
key Return  # the armoury's main button: start
see 'advert: .* is up' 20
sleep 2
click 1186 52  # the advert's Close
see "advert: closed" 15
adverts
see 'scene "Industry" loaded' 60
stop

# ---- A mission's panels, pause and resume, and a win (the fight is the autopilot's).
start won --data-root "$WORK/root" --level 1 --autoplay --autoplay-fight-only
see "panel: /Panels/ObjectivePanel is up" 60
adverts
key Return  # START
see "pointer: held for mouse look" 15
see "panel: none is up" 15
key Escape
see "pointer: free" 15
see "panel: /Panels/PausePanel is up" 15
adverts
click 640 280  # Resume
see "pointer: held for mouse look" 15
see "panel: none is up" 15
see "pointer: free" 90
see "panel: .*/WinPanel is up" 15
key Return  # OKAY
see "pointer: held for mouse look" 15
see "panel: /Panels/SavePanel is up" 90
adverts
click 640 435  # NEXT LEVEL
see "panel: /Panels/LoadingPanel is up" 20
stop

# ---- A loss: a mission started with few hit points.
start second --data-root "$WORK/root" --offline --level 14 --autoplay --autoplay-fight-only --autoplay-lose
see "panel: /Panels/ObjectivePanel is up" 60
key Return
see "panel: /Health/healthpanelscifi is up" 20
key Escape  # NO THANKS
see "panel: none is up" 15
see "panel: /Panels/LosePanel is up" 90
key Return  # RESTART
see "panel: /Panels/ObjectivePanel is up" 60
stop
echo "desktop flow: every step seen"
