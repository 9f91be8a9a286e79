cmake_minimum_required(VERSION 3.25)
# cmake -DSOURCE_DIR=<project> -DMANIFEST=<build>/ladder-manifest.cmake -P CheckLadderIncludes.cmake
# Fails when a file of a core area includes "<area>/..." of an area that is not below its own.
# A file belongs to the area of its folder unless the manifest gives it to another library.
include("${MANIFEST}")
include("${CMAKE_CURRENT_LIST_DIR}/Ladder.cmake")

function(owner_of relative out)
  if(DEFINED "RUDIV_OWNER_${relative}")
    set(${out} "${RUDIV_OWNER_${relative}}" PARENT_SCOPE)
  else()
    string(REGEX REPLACE "/.*" "" folder "${relative}")
    set(${out} "${folder}" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.h"
     "${SOURCE_DIR}/src/*.cpp")
set(faults "")
foreach(relative IN LISTS files)
  owner_of("${relative}" area)
  rudiv_ladder_rung("${area}" rung)
  if(rung EQUAL -1)
    continue()  # front ends sit above the core
  endif()
  file(STRINGS "${SOURCE_DIR}/src/${relative}" lines
       REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/[^\"]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
    owner_of("${included}" other)
    if(other STREQUAL area)
      continue()
    endif()
    rudiv_ladder_rung("${other}" otherRung)
    if(otherRung EQUAL -1)
      list(APPEND faults "${relative} (${area}) includes ${included}, which is not in the core")
    elseif(NOT otherRung LESS rung)
      list(APPEND faults "${relative} (${area}) includes ${included} (${other}), which is not below")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  list(JOIN RUDIV_LADDER " " ladder)
  message(FATAL_ERROR "Includes break the ladder (${ladder}):\n  ${text}\n")
endif()
list(LENGTH files count)
message(STATUS "${count} core files keep to the ladder")
