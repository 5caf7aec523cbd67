# A headless --autoplay run that gives a level up ends by itself, says so and exits non-zero; before,
# it idled on with the autopilot switched off until ctest's timeout.
execute_process(
  COMMAND ${GAME} --headless --level 1 --autoplay --autoplay-limit 0.5 --seed 1 --data-dir ${DATA} --fresh-data
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code TIMEOUT 120)
message("${out}${err}")
if(NOT code EQUAL 3)
  message(FATAL_ERROR "the game exited with \"${code}\", not 3 for a level given up")
endif()
foreach(line "autoplay: gave up on level 1 after" "autoplay: a level was given up; ends the run")
  string(FIND "${err}${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing from the output: ${line}")
  endif()
endforeach()
