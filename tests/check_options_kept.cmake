# Options kept across runs: FIRST (.scn) changes them on an empty data folder, then NEXT (.scn)
# starts the game again on the same folder and checks what it finds: GAME, FIRST, NEXT, DATA.
foreach(script FIRST NEXT)
  set(fresh "")
  if(script STREQUAL "FIRST")
    set(fresh --fresh-data)
  endif()
  execute_process(COMMAND ${GAME} --headless --seed 1 --script ${${script}} --data-dir ${DATA} ${fresh}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${${script}}:\n${out}")
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${${script}} failed (${code}):\n${out}\n${err}")
  endif()
endforeach()
