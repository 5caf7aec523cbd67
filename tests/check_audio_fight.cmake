# Records a short fight headless through the null audio device mixing for real (--audio-out) and
# checks the loudness over time with wav_levels: GAME, TOOL, SCRIPT (.scn), OUT (.wav), DATA, CHECKS
# (wav_levels checks, their words joined by commas).
execute_process(COMMAND ${GAME} --headless --seed 1 --script ${SCRIPT} --data-dir ${DATA} --fresh-data
                        --audio-out ${OUT}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the recorded run failed (${code}):\n${out}\n${err}")
endif()
string(REPLACE "," ";" checks "${CHECKS}")
execute_process(COMMAND ${TOOL} ${OUT} ${checks} RESULT_VARIABLE code OUTPUT_VARIABLE levels)
message("${levels}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the recorded mix fails its checks (above)")
endif()
