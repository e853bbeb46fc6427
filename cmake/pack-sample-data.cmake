# cmake -DDATA=<plain tree> -DSTAGING=<scratch dir> -DOUT=<data dir> -DFONT=<DejaVuSans.ttf>
#       -DFONTSHEET=<tool> -DEMBRPACK=<tool> -DSAMPLEWORLD=<tool> -P pack-sample-data.cmake
if(NOT FONT OR NOT EXISTS "${FONT}")
  message(FATAL_ERROR "DejaVu Sans (DejaVuSans.ttf) is missing: install fonts-dejavu-core (tools/install-deps.sh)")
endif()
file(REMOVE_RECURSE "${STAGING}" "${OUT}")
file(COPY "${DATA}/" DESTINATION "${STAGING}")
file(MAKE_DIRECTORY "${STAGING}/fonts")
file(COPY_FILE "${FONT}" "${STAGING}/fonts/dejavu-sans.ttf")

# Bitmap fonts, largest first: each names the next smaller one, which scaling steps down to.
set(sizes 14 12 10)
set(smaller "")
list(REVERSE sizes)
foreach(size IN LISTS sizes)
  set(args "${FONT}" ${size} sans-${size} "${STAGING}/fonts")
  if(smaller)
    list(APPEND args --smaller ${smaller})
  endif()
  if(size EQUAL 12)
    list(APPEND args --default)
  endif()
  execute_process(COMMAND "${FONTSHEET}" ${args} RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "fontsheet failed for sans-${size}")
  endif()
  set(smaller sans-${size})
endforeach()

# The fonts the game layer draws creature names with, one per health band and the level's red.
foreach(colour green yellow orange lightred red)
  execute_process(COMMAND "${FONTSHEET}" "${FONT}" 10 creature-name-font-${colour} "${STAGING}/fonts" RESULT_VARIABLE result
                  OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "fontsheet failed for creature-name-font-${colour}")
  endif()
endforeach()

execute_process(COMMAND "${SAMPLEWORLD}" "${STAGING}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "sampleworld could not write the small world into ${STAGING}")
endif()

get_filename_component(parent "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${parent}")
execute_process(COMMAND "${EMBRPACK}" pack "${STAGING}" "${OUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "embrpack could not pack ${STAGING} into ${OUT}")
endif()
