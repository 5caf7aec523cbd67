# The whole campaign from the first start: a headless --autoplay run from an empty data folder goes
# through the splash and the menu and wins all twenty levels, their win events in order, within a
# fixed budget of game time. -DSEED=N picks the seed, -DBUDGET=S the budget in seconds.
set(dir ${DATA}/seed-${SEED})
file(REMOVE_RECURSE ${dir})
execute_process(
  COMMAND ${GAME} --headless --autoplay --autoplay-levels 20 --seed ${SEED} --data-dir ${dir} --fresh-data
          --debug-build
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
string(REGEX MATCHALL "[^\n]*autoplay: (level [0-9]+ won|gave up|died)[^\n]*" played "${err}${out}")
list(JOIN played "\n" played)
message("${played}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "seed ${SEED}: the game exited with \"${code}\"\n${err}")
endif()

set(wanted "")
foreach(level RANGE 1 20)
  list(APPEND wanted "scify_lvl_${level}_win")
endforeach()
file(STRINGS ${dir}/analytics.jsonl lines REGEX "_win\"")
set(sent "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".*\"name\":\"([^\"]*)\".*" "\\1" name "${line}")
  list(APPEND sent ${name})
endforeach()
if(NOT sent STREQUAL wanted)
  message(FATAL_ERROR "seed ${SEED}: win events\n  ${sent}\nwanted\n  ${wanted}")
endif()

string(REGEX MATCH "autoplay: 20 levels won in ([0-9]+) s of game time" ended "${err}${out}")
if(NOT ended)
  message(FATAL_ERROR "seed ${SEED}: the run did not end on the twentieth save panel")
endif()
set(took ${CMAKE_MATCH_1})
message("seed ${SEED}: 20 levels won in ${took} s of game time (budget ${BUDGET} s)")
if(took GREATER BUDGET)
  message(FATAL_ERROR "seed ${SEED}: ${took} s of game time is over the budget of ${BUDGET} s")
endif()
