# Checks that the layout stays layered: every #include "..." in a folder names
# a file of the same folder or of one listed before it in VESORA_FOLDERS, and
# the folders under one top-level folder are listed together, so that the
# list also orders the top-level folders (platform below engine, foundation
# below controls, and so on).
#
#   cmake -DROOT=<tree> -DFOLDERS=<a,b,...> -P CheckLayering.cmake
#
# FOLDERS is the layout lowest first, comma-separated. A file belongs to the
# longest listed folder its path starts with; files outside every listed
# folder (tests, benchmarks, fuzzers) are not read, and an include that names
# no listed folder (a generated or system header) is not checked. Every
# include that runs upward is printed as "<file>: <folder> includes <header>
# of <higher folder>", and then the check fails.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ROOT OR NOT DEFINED FOLDERS)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -DFOLDERS=<a,b,...> -P CheckLayering.cmake")
endif()
string(REPLACE "," ";" folders "${FOLDERS}")

# The listed folder a path belongs to (the longest that holds it), or "".
function(_owner path out)
  set(best "")
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}" length)
    string(LENGTH "${best}" bestLength)
    if(length GREATER bestLength)
      string(FIND "${path}/" "${folder}/" at)
      if(at EQUAL 0)
        set(best "${folder}")
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# The top-level folders in their order; one that comes back after another
# began would sit both below and above it.
set(tops)
set(previous "")
set(scattered 0)
foreach(folder IN LISTS folders)
  string(REGEX REPLACE "/.*" "" top "${folder}")
  if(NOT top STREQUAL previous AND top IN_LIST tops)
    message(NOTICE "${folder} is listed apart from the other folders of ${top}")
    math(EXPR scattered "${scattered} + 1")
  endif()
  list(APPEND tops "${top}")
  set(previous "${top}")
endforeach()
list(REMOVE_DUPLICATES tops)
if(scattered GREATER 0)
  message(FATAL_ERROR "the folders of one top-level folder must be listed together")
endif()

set(globs)
foreach(top IN LISTS tops)
  foreach(extension h hpp cpp cc c inc)
    list(APPEND globs "${top}/*.${extension}")
  endforeach()
endforeach()
list(TRANSFORM globs PREPEND "${ROOT}/")
file(GLOB_RECURSE files RELATIVE "${ROOT}" ${globs})
list(SORT files)

set(upward 0)
set(checked 0)
foreach(file IN LISTS files)
  _owner("${file}" from)
  if(from STREQUAL "")
    continue()
  endif()
  list(FIND folders "${from}" fromIndex)
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    _owner("${header}" to)
    if(to STREQUAL "")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    list(FIND folders "${to}" toIndex)
    if(toIndex GREATER fromIndex)
      message(NOTICE "${file}: ${from} includes ${header} of ${to}")
      math(EXPR upward "${upward} + 1")
    endif()
  endforeach()
endforeach()

if(upward GREATER 0)
  message(FATAL_ERROR "${upward} include(s) run from a lower folder to a higher one")
endif()
message(NOTICE "${checked} includes between listed folders, none upward")
