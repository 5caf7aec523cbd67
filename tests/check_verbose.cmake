# -v lets every level through, also in a run that behaves as a release build, whose ad manager
# keeps the log to errors.
execute_process(COMMAND ${GAME} --headless --release-build -v --frames 120 --seed 1 --data-dir ${DATA} --fresh-data
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code TIMEOUT 120)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the run failed (${code}):\n${err}")
endif()
string(REGEX MATCH "(^|\n)${WANTED}(\n|$)" line "${err}")
if(NOT line)
  message(FATAL_ERROR "no info line \"${WANTED}\" on stderr with -v:\n${err}")
endif()
