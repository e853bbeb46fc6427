# The packed sample data directory, ${CMAKE_BINARY_DIR}/work/data: the plain tree of data/, the
# bitmap fonts that fontsheet renders from DejaVu Sans, that font itself for the TrueType
# description in data/fonts, the game interface's thing types and sprites that sampleworld
# writes, all enciphered by embrpack with the configured keys.
find_file(EMBR_DEJAVU_SANS DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH)
file(GLOB_RECURSE embr_sample_data_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/*)
set(EMBR_SAMPLE_DATA_DIR ${CMAKE_BINARY_DIR}/work/data CACHE INTERNAL "")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/work/data.stamp
  COMMAND ${CMAKE_COMMAND} -DDATA=${PROJECT_SOURCE_DIR}/data -DSTAGING=${CMAKE_BINARY_DIR}/sample-data
          -DOUT=${EMBR_SAMPLE_DATA_DIR} -DFONT=${EMBR_DEJAVU_SANS} -DFONTSHEET=$<TARGET_FILE:fontsheet>
          -DEMBRPACK=$<TARGET_FILE:embrpack> -DSAMPLEWORLD=$<TARGET_FILE:sampleworld> -P ${PROJECT_SOURCE_DIR}/cmake/pack-sample-data.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/work/data.stamp
  DEPENDS ${embr_sample_data_files} ${PROJECT_SOURCE_DIR}/cmake/pack-sample-data.cmake fontsheet embrpack sampleworld
  COMMENT "Packing the sample data into ${EMBR_SAMPLE_DATA_DIR}"
  VERBATIM)
add_custom_target(sample_data DEPENDS ${CMAKE_BINARY_DIR}/work/data.stamp)
