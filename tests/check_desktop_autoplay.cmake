# Plays one mission on the desktop build with the autopilot and checks that it won: the run ends
# by itself on the save panel and leaves a picture of the win panel and of the save panel. -v puts
# the autopilot's whereabouts every 10 s into DATA/marsfront.log, which outlives a run cut short.
file(REMOVE_RECURSE ${SHOTS})
execute_process(
  COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x720x24" ${GAME} --level ${LEVEL} --autoplay --autoplay-levels 1
          --autoplay-shots ${SHOTS} --seconds 240 --seed 1 --data-dir ${DATA} --fresh-data --debug-build -v --no-opener
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
message("${out}${err}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the game exited with ${code}")
endif()
string(FIND "${err}${out}" "levels won in" ended)
if(ended EQUAL -1)
  message(FATAL_ERROR "the autopilot did not win level ${LEVEL} within 240 s")
endif()
foreach(panel win save)
  set(png ${SHOTS}/level-${LEVEL}-${panel}.png)
  if(NOT EXISTS ${png})
    message(FATAL_ERROR "no picture of the ${panel} panel: ${png}")
  endif()
  file(SIZE ${png} bytes)
  # A blank 1280 x 720 frame compresses to a few kilobytes; a drawn panel over the level does not.
  if(bytes LESS 20000)
    message(FATAL_ERROR "${png} is only ${bytes} bytes: nothing drawn?")
  endif()
endforeach()
