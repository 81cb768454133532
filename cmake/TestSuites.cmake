# Run after a test binary links (cmake -P): asks the binary for its tests and
# writes one CTest entry per GoogleTest suite, "<NAME>/<Suite>", which runs
# that suite alone (--gtest_filter=<Suite>.*). CTest can then spread one
# binary's suites over the cores, while the tests of one suite still run in
# order in one process, sharing their fixture's folders, servers and ports.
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
if(COSTS)
  include(${COSTS})
endif()
set(script "# Written by cmake/TestSuites.cmake from ${EXECUTABLE} --gtest_list_tests\n")
foreach(suite IN LISTS suites)
  set(cost)
  list(FIND VESORA_SUITE_COSTS "${NAME}/${suite}" at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET VESORA_SUITE_COSTS ${at} seconds)
    set(cost " COST ${seconds}")
  endif()
  string(APPEND script
    "add_test([==[${NAME}/${suite}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${NAME}/${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " LABELS [==[${NAME}]==] ENVIRONMENT [==[${environment}]==]${cost})\n")
endforeach()
file(WRITE ${OUTPUT} "${script}")
