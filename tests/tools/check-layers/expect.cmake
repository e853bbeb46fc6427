# Runs the layer check on a manifest; EXPECTED empty: it must pass; else it must fail with a
# message matching EXPECTED.
execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${MANIFEST} -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
if(EXPECTED STREQUAL "")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the check refused a tree that keeps its layers:\n${output}")
  endif()
else()
  if(result EQUAL 0)
    message(FATAL_ERROR "the check passed a tree it must refuse (expected: ${EXPECTED})")
  endif()
  if(NOT flat MATCHES "${EXPECTED}")
    message(FATAL_ERROR "the check failed, but not with \"${EXPECTED}\":\n${output}")
  endif()
endif()
