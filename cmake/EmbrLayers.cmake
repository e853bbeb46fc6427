# The program's libraries stand in one order, each linking and including only those before it.
# A library is an area of the source tree, or a part of one: LuaObject is the base of every
# script-visible object and sits below the core that derives from it; the settings and modules
# need the markup and the Lua engine; Crypt needs the platform's machine facts; the application
# drives every area and the script API binds the application too.
#
# embr_check_layers (run at the end of configuring) refuses a link to a library above, and writes
# the manifest that tools/check-layers.cmake reads to refuse a wrong-way include, and the list of
# archives that tools/check-symbols.py reads to refuse a symbol needed from a library above; the
# CTest tests check_layers.* run both on the tree as it is.
set(EMBR_LAYERS
  stdext util luaobject core ksml luaengine modules platform crypt graphics input proxy net sound ui app bindings
  things objects map widgets protocol session client clientbindings)

# embr_area(<name> DIR <dir under src> [SOURCES <files in dir>] [HEADERS <files in dir>] [HOME]
#           [PUBLIC ...] [PRIVATE ...])
# Without SOURCES the library takes every .cpp of the directory. A header belongs to the library
# that compiles its .cpp, else to the library that lists it under HEADERS, else to the HOME
# library of its directory.
function(embr_area name)
  cmake_parse_arguments(A "HOME;ENGINE" "DIR" "SOURCES;HEADERS;PUBLIC;PRIVATE" ${ARGN})
  list(FIND EMBR_LAYERS ${name} position)
  if(position EQUAL -1)
    message(FATAL_ERROR "Library ${name} has no place in EMBR_LAYERS (cmake/EmbrLayers.cmake)")
  endif()
  set(dir ${PROJECT_SOURCE_DIR}/src/${A_DIR})
  if(A_SOURCES)
    list(TRANSFORM A_SOURCES PREPEND ${dir}/)
  else()
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${dir}/*.cpp)
  endif()
  set(headers "")
  foreach(header IN LISTS A_HEADERS)
    get_filename_component(header ${dir}/${header} ABSOLUTE)
    list(APPEND headers ${header})
  endforeach()
  add_library(embr_${name} STATIC ${A_SOURCES})
  target_include_directories(embr_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(embr_${name} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
  set_property(GLOBAL PROPERTY EMBR_LAYER_${name}_SOURCES ${A_SOURCES})
  set_property(GLOBAL PROPERTY EMBR_LAYER_${name}_HEADERS ${headers})
  if(A_HOME)
    set_property(GLOBAL APPEND PROPERTY EMBR_LAYER_${name}_HOMES ${dir})
  endif()
  set_property(GLOBAL APPEND PROPERTY EMBR_DEFINED_LAYERS ${name})
  if(A_ENGINE)
    set_property(GLOBAL APPEND PROPERTY EMBR_FRAMEWORK_AREAS embr_${name})
  endif()
endfunction()

# Adds sources of a subdirectory (dir relative to the library's DIR) to a library, with that
# subdirectory as one of its homes.
function(embr_area_subdir name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  target_sources(embr_${name} PRIVATE ${sources})
  set_property(GLOBAL APPEND PROPERTY EMBR_LAYER_${name}_SOURCES ${sources})
  set_property(GLOBAL APPEND PROPERTY EMBR_LAYER_${name}_HOMES ${dir})
endfunction()

# The library's direct links to other layers, from both its own and its interface links.
function(embr_layer_links name out)
  get_target_property(links embr_${name} LINK_LIBRARIES)
  get_target_property(interface embr_${name} INTERFACE_LINK_LIBRARIES)
  set(result "")
  foreach(link IN LISTS links interface)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(link MATCHES "^embr_(.+)$" AND CMAKE_MATCH_1 IN_LIST EMBR_LAYERS)
      list(APPEND result ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(embr_check_layers)
  get_property(defined GLOBAL PROPERTY EMBR_DEFINED_LAYERS)
  set(manifest "# Written by cmake/EmbrLayers.cmake at configure time.\n")
  string(APPEND manifest "set(SOURCE_ROOT \"${PROJECT_SOURCE_DIR}/src\")\n")
  set(layers_in_order "")
  foreach(name IN LISTS EMBR_LAYERS)
    if(name IN_LIST defined)
      list(APPEND layers_in_order ${name})
    endif()
  endforeach()
  string(APPEND manifest "set(LAYERS ${layers_in_order})\n")
  foreach(name IN LISTS layers_in_order)
    get_property(sources GLOBAL PROPERTY EMBR_LAYER_${name}_SOURCES)
    get_property(headers GLOBAL PROPERTY EMBR_LAYER_${name}_HEADERS)
    get_property(homes GLOBAL PROPERTY EMBR_LAYER_${name}_HOMES)
    embr_layer_links(${name} links)
    string(APPEND manifest "set(LAYER_${name}_SOURCES \"${sources}\")\n")
    string(APPEND manifest "set(LAYER_${name}_HEADERS \"${headers}\")\n")
    string(APPEND manifest "set(LAYER_${name}_HOMES \"${homes}\")\n")
    string(APPEND manifest "set(LAYER_${name}_LINKS \"${links}\")\n")
  endforeach()
  set(EMBR_LAYERS_MANIFEST ${PROJECT_BINARY_DIR}/layers-manifest.cmake CACHE INTERNAL "")
  file(WRITE ${EMBR_LAYERS_MANIFEST} "${manifest}")

  # The archives in the same order, for tools/check-symbols.py once they are built: no library may
  # need a symbol that a library above it defines.
  set(archives "")
  foreach(name IN LISTS layers_in_order)
    get_target_property(type embr_${name} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      string(APPEND archives "${name} $<TARGET_FILE:embr_${name}>\n")
    endif()
  endforeach()
  set(EMBR_LAYERS_ARCHIVES ${PROJECT_BINARY_DIR}/layers-archives.txt CACHE INTERNAL "")
  file(GENERATE OUTPUT ${EMBR_LAYERS_ARCHIVES} CONTENT "${archives}")

  # The links are known now: a wrong-way link stops the configure step itself.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${EMBR_LAYERS_MANIFEST} -DONLY_LINKS=ON -P ${PROJECT_SOURCE_DIR}/tools/check-layers.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${output}")
  endif()
endfunction()
