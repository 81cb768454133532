# Run after a test binary links (cmake -P): asks the binary for its tests and
# writes its CTest entries. A slow suite (one cmake/SuiteCosts.cmake lists) is
# an entry of its own, "<NAME>/<Suite>"; the other suites go, in the order the
# binary lists them, into entries of up to eight, "<NAME>/<First>..<Last>",
# each run by one process (--gtest_filter=<First>.*:...:<Last>.*). CTest can
# then spread one binary over the cores, while the tests of one suite still
# run in order in one process, sharing their fixture's folders, servers and
# ports.
#
#   -DNAME=<ctest name> -DEXECUTABLE=<binary> -DWORKING_DIRECTORY=<dir>
#   -DENVIRONMENT=<k=v|k=v...> -DOUTPUT=<ctest file> [-DCOSTS=<cmake file>]
#
# COSTS (cmake/SuiteCosts.cmake) gives the slow suites their measured
# seconds as CTest's COST, so that a run with no timing data of its own yet
# (a fresh clone) starts the longest suites first instead of leaving one of
# them to run alone at the end. Once CTest has timed a run, its own figures
# take over.
#
# Every entry takes one slot of the "cpu" resource (RESOURCE_GROUPS cpu:1),
# except the suites COSTS lists as waiting (on timers, peers or a child
# process more than on the processor): each of those is an entry of its own
# that takes none. scripts/test gives CTest as many cpu slots as jobs and
# twice as many processes, so the waiting suites run beside the busy ones
# instead of holding a core idle. Without a resource file (a plain
# `ctest -j N`) the slots are ignored and N entries of any kind run at once.
#
# The environment is the one the tests run with (sanitizer options, an
# offscreen display), so listing the tests behaves as running them does.

string(REPLACE "|" ";" environment "${ENVIRONMENT}")
set(command ${CMAKE_COMMAND} -E env ${environment} ${EXECUTABLE} --gtest_list_tests)
execute_process(COMMAND ${command}
  WORKING_DIRECTORY ${WORKING_DIRECTORY}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  TIMEOUT 300)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# A suite line starts in the first column and ends with "." (a typed suite
# adds "  # TypeParam = ..."); its tests follow, indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    list(APPEND suites ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${EXECUTABLE} lists no tests:\n${listing}")
endif()

set(VESORA_SUITE_COSTS)
set(VESORA_WAITING_SUITES)
if(COSTS)
  include(${COSTS})
endif()
set(script "# Written by cmake/TestSuites.cmake from ${EXECUTABLE} --gtest_list_tests\n")
# A slow suite (one with a cost) is an entry of its own; the others go in
# listing order into entries of up to eight suites, run by one process: most
# suites take well under a second, and starting a process that loads Qt and
# the sanitizer's runtime costs about as much again.
set(group_size 8)
set(entries)
set(group)
foreach(suite IN LISTS suites)
  list(FIND VESORA_SUITE_COSTS "${NAME}/${suite}" at)
  list(FIND VESORA_WAITING_SUITES "${NAME}/${suite}" waiting)
  if(at GREATER -1 OR waiting GREATER -1)
    list(APPEND entries "${suite}")
  else()
    list(APPEND group "${suite}")
    list(LENGTH group size)
    if(size EQUAL group_size)
      list(JOIN group "," joined)
      list(APPEND entries "${joined}")
      set(group)
    endif()
  endif()
endforeach()
if(group)
  list(JOIN group "," joined)
  list(APPEND entries "${joined}")
endif()

foreach(entry IN LISTS entries)
  string(REPLACE "," ";" members "${entry}")
  list(GET members 0 first)
  list(GET members -1 last)
  set(name "${NAME}/${first}")
  if(NOT first STREQUAL last)
    set(name "${NAME}/${first}..${last}")
  endif()
  list(TRANSFORM members APPEND ".*")
  list(JOIN members ":" filter)
  set(cost)
  list(FIND VESORA_SUITE_COSTS "${name}" at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET VESORA_SUITE_COSTS ${at} seconds)
    set(cost " COST ${seconds}")
  endif()
  set(slot " RESOURCE_GROUPS cpu:1")
  list(FIND VESORA_WAITING_SUITES "${NAME}/${first}" waiting)
  if(first STREQUAL last AND waiting GREATER -1)
    set(slot)
  endif()
  string(APPEND script
    "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " LABELS [==[${NAME}]==] ENVIRONMENT [==[${environment}]==]${cost}${slot})\n")
endforeach()
file(WRITE ${OUTPUT} "${script}")
