# Runs marsfront with each bad command-line value: it must stop before the game starts, with a
# non-zero exit and a message that names the option. Each case: the arguments, "|", the message.
# Runs that do start are cut short by --frames or the time-out, so a missed check fails, not hangs.
set(cases
  "--seconds nan|--seconds: expected a number from"
  "--seconds inf|--seconds: expected a number from"
  "--seconds 1e308|--seconds: expected a number from"
  "--seconds 0|--seconds: expected a number from"
  "--frame-dt nan --frames 5|--frame-dt: expected a number from"
  "--frame-dt 0 --frames 5|--frame-dt: expected a number from"
  "--frames 0|--frames"
  "--frames 1e10|--frames"
  "--screenshot-at nan shot.png --frames 5|--screenshot-at: expected SECONDS"
  "--screenshot-at inf shot.png --frames 5|--screenshot-at: expected SECONDS"
  "--screenshot-at -1 shot.png --frames 5|--screenshot-at: expected SECONDS"
  "--level 2147483647 --frames 5|--level"
  "--level 20 --frames 5|--level"
  "--level 999 --frames 5|--level"
  "--level -1 --frames 5|--level"
  "--level 1.5 --frames 5|--level"
  "--script ${SCRIPTS}|--script"
  "--script ${SCRIPTS}/no-such-script.scn|--script"
  "--dump ${DATA}/no-such-folder/state.json --frames 5|--dump"
  "--dump ${SCRIPTS} --frames 5|--dump"
  "--data-root ${DATA}/no-such-folder --frames 5|--data-root"
  "--window 99999999999x720 --frames 5|--window: expected WIDTHxHEIGHT"
  "--window 100x100 --frames 5|--window: expected WIDTHxHEIGHT"
  "--window 1280x --frames 5|--window: expected WIDTHxHEIGHT"
  "--seed -1 --frames 5|--seed"
  "--seed lots --frames 5|--seed"
  "--device-memory-mb -5 --frames 5|--device-memory-mb"
  "--device-memory-mb nan --frames 5|--device-memory-mb"
  "--device-memory-mb 4000000000 --frames 5|--device-memory-mb"
  "--quality ultra --frames 5|--quality: expected low, medium or high, got \"ultra\""
  "--quality LOW --frames 5|--quality: expected low, medium or high"
  "--quality --frames 5|--quality"
  "--bench-frames 0|--bench-frames"
  "--autoplay-levels -1 --frames 5|--autoplay-levels"
  "--autoplay --autoplay-limit nan --frames 5|--autoplay-limit"
  "--record ${DATA}/fight.journal --frames 5|--record"
  "--replay ${DATA}/no-such.journal|--replay"
  "--replay ${SCRIPTS}/mission_briefing_ceasefire.scn|line 1: expected \"marsfront-journal 1\""
  "--replay ${SCRIPTS}/mission_briefing_ceasefire.scn --seed 3|--replay"
  "--replay ${SCRIPTS}/mission_briefing_ceasefire.scn --script ${SCRIPTS}/mission_briefing_ceasefire.scn|--replay"
)
set(failed "")
foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} args)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${case}" ${from} -1 wanted)
  separate_arguments(args UNIX_COMMAND "${args}")
  execute_process(COMMAND ${GAME} --headless --data-dir ${DATA} --fresh-data ${args}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code TIMEOUT 30)
  string(FIND "${out}${err}" "${wanted}" at)
  if(NOT code MATCHES "^[1-9][0-9]*$" OR at EQUAL -1)
    string(REGEX REPLACE "\n+$" "" err "${err}")
    list(APPEND failed "${case}: exit ${code}, said: ${err}")
  endif()
endforeach()
if(failed)
  list(JOIN failed "\n" text)
  message(FATAL_ERROR "bad options that were not refused as they should be:\n${text}")
endif()
