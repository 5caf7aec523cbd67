#!/bin/bash
# Records a short fight on the first level with real X input (xdotool), then plays the journal back
# headless: both runs must end on the same state hash. Run under a virtual display: journal.sh GAME WORKDIR
set -u
GAME=$1
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK"
export LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2

fail() {
  echo "FAIL: $*"
  tail -n 20 "$WORK/record.log"
  exit 1
}

"$GAME" -v --no-opener --window 1280x720 --data-dir "$WORK/record" --fresh-data --seed 7 --offline --level 0 \
  --seconds 30 --record "$WORK/fight.journal" >"$WORK/record.log" 2>&1 &
PID=$!
for _ in $(seq 1 600); do
  grep -q "pointer: held for mouse look" "$WORK/record.log" 2>/dev/null && break
  grep -q "panel: /Panels/ObjectivePanel is up" "$WORK/record.log" 2>/dev/null && xdotool key Return
  kill -0 "$PID" 2>/dev/null || fail "the game ended before the fight"
  sleep 0.1
done
xdotool keydown w sleep 1.5 keyup w
xdotool mousemove_relative -- 120 0
for _ in 1 2 3 4 5 6; do xdotool mousedown 1 sleep 0.25 mouseup 1 sleep 0.15; done
xdotool key r keydown a sleep 1 keyup a keydown space sleep 0.2 keyup space
wait "$PID" || fail "the recorded run failed"

shots=$(grep -c "^k Mouse0 1" "$WORK/fight.journal")
[ "$shots" -ge 3 ] || fail "the journal holds $shots presses of the fire button"
recorded=$(grep "^state hash: " "$WORK/record.log")
[ -n "$recorded" ] || fail "the recorded run printed no state hash"

"$GAME" --headless --replay "$WORK/fight.journal" --data-dir "$WORK/replay" --fresh-data \
  >"$WORK/replay.log" 2>&1 || fail "the replay failed: $(tail -n 5 "$WORK/replay.log")"
replayed=$(grep "^state hash: " "$WORK/replay.log")
echo "recorded: $recorded ($(grep -c '^frame' "$WORK/fight.journal") frames, $shots shots)"
echo "replayed: $replayed"
[ "$recorded" = "$replayed" ] || fail "the replay ended on another state"
echo "journal: the replay reached the recorded state"
