# Build conventions shared by every folder.
#
#   vesora_library(<name> [DEPS targets...] [LIBS libraries...])
#       A static library vesora_<name> from every .cpp of the current folder
#       (subfolders with their own CMakeLists.txt excluded). Sources are found
#       by glob, so adding a file needs no edit here. Includes are written from
#       the repository root: #include "engine/core/data_engine.h". A folder
#       that holds no source yet gives an interface library with the same
#       includes and dependencies, so its users link it already.
#
#   vesora_test(<name> [DEPS targets...] [LIBS libraries...] [ENV k=v...])
#       One GoogleTest binary <name>_tests from every .cpp of the current
#       folder, registered with CTest as one test. VESORA_TEST_DATA_DIR (read
#       through tests/support/test_data_dir.h) points at the
#       folder's data/ subfolder for fixtures. A folder without sources yet
#       makes no binary.
#
#   vesora_qt_test(<name> [DEPS targets...] [LIBS libraries...] [ENV k=v...])
#       As vesora_test, for tests that make widgets: the main comes from
#       vesora_platform_ui_testing (a QApplication and fresh fakes of the
#       user-interface services around every test) and the test runs with
#       QT_QPA_PLATFORM=offscreen, so a bare ctest needs no display.
#
#   vesora_benchmark(<name> [DEPS targets...] [LIBS libraries...])
#       One Google Benchmark binary bench_<name> from every .cpp of the folder.
#
#   vesora_translation_table_beside(<target>)
#       For a program that starts the forms units, which read the translation
#       table beside the program file and named after it: puts a copy of the
#       shipped table (VESORA_TRANSLATION_TABLE, the program's own, with its
#       index and BLOB files) beside the target as "<target>_fra.dat".
#
#   vesora_embed_texts(<target> HEADER <include> NAMESPACE <ns> FUNCTION <name> FILES files...)
#       Adds to the target a generated source that holds the files' bytes as
#       string constants (cmake/EmbedTexts.cmake), rebuilt when a file changes.
#
# Warnings: -Wall -Wextra for our code; the sanitizer build adds ASan and UBSan
# and makes every report fatal.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

# Designated initializers leave out the members they do not name on purpose
# (RaiseError(code, {.TableName = t})); GCC 12 warns about that under -Wextra.
set(VESORA_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

if(VESORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

function(_vesora_sources out)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(vesora_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  _vesora_sources(sources)
  if(NOT sources)
    add_library(vesora_${name} INTERFACE)
    target_include_directories(vesora_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(vesora_${name} INTERFACE ${ARG_DEPS} ${ARG_LIBS} Threads::Threads)
    return()
  endif()
  add_library(vesora_${name} STATIC ${sources})
  target_include_directories(vesora_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(vesora_${name} PRIVATE ${VESORA_WARNINGS})
  target_link_libraries(vesora_${name} PUBLIC ${ARG_DEPS} ${ARG_LIBS} Threads::Threads)
endfunction()

# What every kind of test binary shares: sources, includes, warnings, the
# fixture folder, the libraries (the test's own, then its main and GoogleTest)
# and the sanitizer settings of its CTest entry.
#   _vesora_test_binary(<name> MAIN <target> [LIBS ...] [ENV k=v...])
function(_vesora_test_binary name)
  cmake_parse_arguments(ARG "" "MAIN" "LIBS;ENV" ${ARGN})
  _vesora_sources(sources)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name}_tests PRIVATE ${VESORA_WARNINGS})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} ${ARG_MAIN} GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name}_tests)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;VESORA_TEST_DATA_DIR=${CMAKE_CURRENT_SOURCE_DIR}/data;${ARG_ENV}")
endfunction()

function(vesora_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS;ENV" ${ARGN})
  _vesora_test_binary(${name} MAIN GTest::gtest_main LIBS ${ARG_DEPS} ${ARG_LIBS} ENV ${ARG_ENV})
endfunction()

function(vesora_qt_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS;ENV" ${ARGN})
  _vesora_test_binary(${name} MAIN vesora_platform_ui_testing LIBS ${ARG_DEPS} ${ARG_LIBS}
    ENV QT_QPA_PLATFORM=offscreen ${ARG_ENV})
endfunction()

function(vesora_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  _vesora_sources(sources)
  add_executable(bench_${name} ${sources})
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# The translation table the build writes beside the program (data/program).
set(VESORA_TRANSLATION_TABLE ${CMAKE_BINARY_DIR}/shell/vesora_fra.dat)

function(vesora_translation_table_beside target)
  string(REGEX REPLACE "\\.dat$" "" shipped ${VESORA_TRANSLATION_TABLE})
  set(stem ${CMAKE_CURRENT_BINARY_DIR}/${target}_fra)
  set(outputs)
  set(commands)
  foreach(extension .dat .idx .blb)
    list(APPEND outputs ${stem}${extension})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy ${shipped}${extension} ${stem}${extension})
  endforeach()
  add_custom_command(OUTPUT ${outputs} ${commands}
    DEPENDS ${VESORA_TRANSLATION_TABLE} vesora_translation_table
    VERBATIM)
  add_custom_target(${target}_translation_table DEPENDS ${outputs})
  add_dependencies(${target} ${target}_translation_table)
endfunction()

function(vesora_embed_texts target)
  cmake_parse_arguments(ARG "" "HEADER;NAMESPACE;FUNCTION" "FILES" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${ARG_FUNCTION}_embedded.cpp)
  string(REPLACE ";" "|" files "${ARG_FILES}")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DHEADER=${ARG_HEADER} -DNAMESPACE=${ARG_NAMESPACE}
            -DFUNCTION=${ARG_FUNCTION} "-DFILES=${files}" -P ${PROJECT_SOURCE_DIR}/cmake/EmbedTexts.cmake
    DEPENDS ${ARG_FILES} ${PROJECT_SOURCE_DIR}/cmake/EmbedTexts.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
