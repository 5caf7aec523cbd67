# What the desktop tests share, sourced once GAME, WORK, LOG, PID and MARK are set: fail, start (a
# game in the background with its log), see (a log line awaited).
fail() {
  echo "FAIL: $*"
  [ -n "$LOG" ] && tail -n 30 "$LOG"
  [ "$PID" -ne 0 ] && kill "$PID" 2>/dev/null
  exit 1
}

start() {  # NAME ARGS...: starts the game, its log in WORK/NAME.log
  LOG=$WORK/$1.log
  shift
  "$GAME" -v --no-opener --window 1280x720 --data-dir "$WORK/data" --seed 1 --seconds 120 "$@" >"$LOG" 2>&1 &
  PID=$!
  MARK=0
}

# Waits until a line matching PATTERN shows after the last mark, then marks past it. A panel that
# opens or closes frees or takes the pointer in the same frame, logged just before the panel.
see() {  # PATTERN SECONDS
  local tries=$(($2 * 10)) line
  while [ "$tries" -gt 0 ]; do
    line=$(tail -n +$((MARK + 1)) "$LOG" | grep -n -m1 -e "$1" | cut -d: -f1)
    if [ -n "$line" ]; then
      MARK=$((MARK + line))
      echo "[${SECONDS} s] $1"
      return 0
    fi
    kill -0 "$PID" 2>/dev/null || fail "the game ended before \"$1\""
    sleep 0.1
    tries=$((tries - 1))
  done
  fail "not within $2 s: \"$1\""
}
