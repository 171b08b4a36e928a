# Fails when a source file includes a header of a layer it may not use, or
# when code below the windows includes Qt. Run by ctest as the test
# "layering": cmake -DSRC=<source tree> -P CheckLayers.cmake
#
# Each layer may include its own headers and those listed for it here; the
# list follows the arrows app -> gui -> ui and shell/scan/defense/update ->
# engine/storage -> platform, guard -> platform, and matches the link lines
# of src/*/CMakeLists.txt; server (zq-server) -> engine/storage/platform.
cmake_minimum_required(VERSION 3.25)
set(ZQ_LAYERS platform storage engine scan defense update shell guard server ui gui)
set(ALLOWED_platform platform)
set(ALLOWED_storage  storage platform)
set(ALLOWED_engine   engine storage platform)
set(ALLOWED_scan     scan engine storage platform)
set(ALLOWED_defense  defense engine storage platform)
set(ALLOWED_update   update engine storage platform)
set(ALLOWED_shell    shell scan defense update engine storage platform)
set(ALLOWED_guard    guard platform)
set(ALLOWED_server   server engine storage platform)
set(ALLOWED_ui       ui storage platform)
set(ALLOWED_gui      gui ui shell scan defense update engine storage platform)
# Only the windows and their toolkit may see Qt.
set(QT_ALLOWED ui gui)

if(NOT SRC)
  message(FATAL_ERROR "usage: cmake -DSRC=<source tree> -P CheckLayers.cmake")
endif()

set(violations "")
foreach(layer IN LISTS ZQ_LAYERS)
  file(GLOB_RECURSE files "${SRC}/src/${layer}/*.h" "${SRC}/src/${layer}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "[\"<]([^\">]+)[\">]" _ "${line}")
      set(target "${CMAKE_MATCH_1}")
      string(REGEX MATCH "^([A-Za-z_]+)/" _ "${target}")
      set(dir "${CMAKE_MATCH_1}")
      file(RELATIVE_PATH rel "${SRC}" "${file}")
      if(dir AND dir IN_LIST ZQ_LAYERS AND NOT dir IN_LIST ALLOWED_${layer})
        string(APPEND violations "  ${rel}: ${layer} may not include ${target}\n")
      endif()
      if(target MATCHES "^Q[A-Za-z]*(/|$)" AND NOT layer IN_LIST QT_ALLOWED)
        string(APPEND violations "  ${rel}: ${layer} may not include Qt (${target})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the layering:\n${violations}")
endif()
message(STATUS "Layering holds")
