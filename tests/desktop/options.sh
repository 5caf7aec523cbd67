#!/bin/bash
# The options screen from the menu, driven by real X input (xdotool): settings, options, the mouse
# sensitivity moved with the pointer and with the arrow keys, Escape back to the settings; then a
# second start finds the sensitivity kept. Run under a virtual display: options.sh GAME WORKDIR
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

key() { xdotool key "$1"; sleep 0.3; }
click() { xdotool mousemove "$1" "$2" sleep 0.1 mousedown 1 sleep 0.1 mouseup 1; sleep 0.3; }

start menu --fresh-data --offline --scene Main
see "panel: /MainCanvas/MainPanel is up" 60
sleep 1
click 340 337  # SETTINGS
see "panel: /SettingsCanvas/SettingsPanel is up" 15
click 510 570  # OPTIONS
see "panel: /OptionsCanvas/Options is up" 15
click 950 200  # the sensitivity slider's right end
see "options: opt.mouse.sensitivity = 10" 15
key Tab        # the first widget in reading order: the seven section tabs, then the slider
key Tab
key Tab
key Tab
key Tab
key Tab
key Tab
key Tab
key Left       # a tenth of the log scale down: 10^0.8
see "options: opt.mouse.sensitivity = 6.3" 15
key Escape
see "panel: /SettingsCanvas/SettingsPanel is up" 15
kill "$PID"
wait "$PID" 2>/dev/null

# The next start reads the kept value; the headless game checks the store.
cat >"$WORK/kept.scn" <<'SCN'
start Main
frames 2
expect prefs float opt.mouse.sensitivity 6.30957
expect value OptionsScreen::mouse 6.30957
SCN
"$GAME" --headless --seed 1 --script "$WORK/kept.scn" --data-dir "$WORK/data" >"$WORK/kept.log" 2>&1 ||
  { LOG=$WORK/kept.log; PID=0; fail "the sensitivity was not kept"; }
echo "options flow: every step seen"
