# Build conventions shared by every folder.
#
#   vesora_library(<name> [DEPS targets...] [LIBS libraries...])
#       A static library vesora_<name> (shared with -DVESORA_SHARED=ON, as the
#       sanitizer build makes them) from every .cpp of the current folder
#       (subfolders with their own CMakeLists.txt excluded). Sources are found
#       by glob, so adding a file needs no edit here. Includes are written from
#       the repository root: #include "engine/core/data_engine.h". A folder
#       that holds no source yet gives an interface library with the same
#       includes and dependencies, so its users link it already.
#
#   vesora_test(<name> [DEPS targets...] [LIBS libraries...] [ENV k=v...])
#       One GoogleTest binary <name>_tests from every .cpp of the current
#       folder. Each of its GoogleTest suites is one CTest entry,
#       "<name>/<Suite>" labelled <name> (cmake/TestSuites.cmake lists them
#       when the binary links), so CTest spreads a binary over the cores while
#       the tests of one suite run in order in one process: tests that share a
#       folder, a port or a fixed file belong in one suite. `ctest -L <name>`
#       runs the whole binary. VESORA_TEST_DATA_DIR (read through
#       tests/support/test_data_dir.h) points at the folder's data/ subfolder
#       for fixtures. A folder without sources yet makes no binary.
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
#
# Build speed: programs link with lld when it is installed. -DVESORA_PCH=ON
# makes libraries and test binaries reuse precompiled headers (the standard
# library, GoogleTest and Qt; see _vesora_use_pch below); a source file that
# must not see those headers sets SKIP_PRECOMPILE_HEADERS on itself.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

# Designated initializers leave out the members they do not name on purpose
# (RaiseError(code, {.TableName = t})); GCC 12 warns about that under -Wextra.
set(VESORA_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
# The definition collections' Update() refills them and on purpose stands
# beside the base collection's Update(item) notification; clang's -Wall warns
# of that hiding in every includer.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND VESORA_WARNINGS -Wno-overloaded-virtual)
endif()

if(VESORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# GNU ld spends most of a link on the debug information of the big test
# binaries; lld reads it several times faster.
find_program(VESORA_LLD ld.lld)
if(VESORA_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Precompiled headers. The headers of the standard library, GoogleTest and Qt
# are most of what each translation unit parses. Up to four carrier targets
# compile them once per build tree, and every library and test binary reuses
# the carrier that matches its flags: Qt's code is position-independent
# (-fPIC) and the engine's is not, and only tests take GoogleTest. GCC checks
# that the flags match and otherwise parses the headers again (-Winvalid-pch
# says so), so a wrong pick costs time, never correctness. Off by default:
# GCC reads the whole header image (100 to 220 MB) for every file, and that
# costs more system time than the parsing it saves (measured on the engine,
# its tests and the controls' tests); it also hides a missing #include. Off
# for the fuzzers, whose libraries take extra instrumentation flags.
option(VESORA_SHARED "Make our libraries shared (the sanitizer build)" OFF)
# Optimisation of our libraries that do not use Qt, over the build type's
# (scripts/build gives the sanitizer build -O1); Qt libraries and test
# binaries keep the build type's.
set(VESORA_LIBRARY_OPTIMISATION "" CACHE STRING "Extra optimisation flag for our libraries without Qt")

option(VESORA_PCH "Reuse precompiled standard library, GoogleTest and Qt headers" OFF)
if(VESORA_FUZZ)
  set(VESORA_PCH OFF)
endif()
set(VESORA_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio>
    <cstdlib> <cstring> <deque> <exception> <filesystem> <fstream> <functional> <limits> <map>
    <memory> <mutex> <optional> <random> <set> <span> <sstream> <stdexcept> <string>
    <string_view> <thread> <unordered_map> <utility> <variant> <vector>)
set(VESORA_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)
set(VESORA_PCH_QT <QAction> <QApplication> <QCheckBox> <QClipboard> <QComboBox> <QDialog>
    <QGridLayout> <QGroupBox> <QHBoxLayout> <QHeaderView> <QIcon> <QImage> <QKeyEvent> <QLabel>
    <QLineEdit> <QListWidget> <QLocale> <QMenu> <QMouseEvent> <QObject> <QPainter> <QPixmap>
    <QPlainTextEdit> <QPointer> <QPushButton> <QString> <QTableView> <QTextEdit> <QTimer>
    <QToolBar> <QToolButton> <QVBoxLayout> <QWidget>)
if(VESORA_PCH)
  if(VESORA_GUI)
    find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch/carrier.cpp CONTENT "// Compiles the precompiled headers.\n")
  function(_vesora_pch_carrier carrier)
    cmake_parse_arguments(ARG "" "" "HEADERS;LIBS" ${ARGN})
    add_library(${carrier} OBJECT ${CMAKE_BINARY_DIR}/pch/carrier.cpp)
    set_target_properties(${carrier} PROPERTIES AUTOMOC OFF)
    target_compile_options(${carrier} PRIVATE ${VESORA_WARNINGS})
    target_link_libraries(${carrier} PRIVATE ${ARG_LIBS})
    target_precompile_headers(${carrier} PRIVATE ${ARG_HEADERS})
  endfunction()
  _vesora_pch_carrier(vesora_pch HEADERS ${VESORA_PCH_STD})
  _vesora_pch_carrier(vesora_pch_test HEADERS ${VESORA_PCH_STD} ${VESORA_PCH_GTEST}
                      LIBS GTest::gtest GTest::gmock)
  if(VESORA_GUI)
    _vesora_pch_carrier(vesora_pch_qt HEADERS ${VESORA_PCH_STD} ${VESORA_PCH_QT}
                        LIBS Qt6::Widgets)
    _vesora_pch_carrier(vesora_pch_qt_test HEADERS ${VESORA_PCH_STD} ${VESORA_PCH_QT} ${VESORA_PCH_GTEST}
                        LIBS Qt6::Widgets GTest::gtest GTest::gmock)
  endif()
endif()

# Whether a target built from these libraries is a Qt target: it names a Qt
# library or one of our libraries that does (VESORA_QT_LIBRARIES, filled as
# the libraries are made, lowest first).
function(_vesora_takes_qt out)
  get_property(qt_libraries GLOBAL PROPERTY VESORA_QT_LIBRARIES)
  set(result FALSE)
  foreach(library IN LISTS ARGN)
    if(library MATCHES "^Qt6::" OR library IN_LIST qt_libraries)
      set(result TRUE)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

#   _vesora_use_pch(<target> [TEST] [QT])
function(_vesora_use_pch target)
  cmake_parse_arguments(ARG "TEST;QT" "" "" ${ARGN})
  if(NOT VESORA_PCH)
    return()
  endif()
  set(carrier vesora_pch)
  if(ARG_QT)
    string(APPEND carrier _qt)
  endif()
  if(ARG_TEST)
    string(APPEND carrier _test)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${carrier})
endfunction()

function(_vesora_sources out)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Unity builds: _vesora_add_sources (cmake/UnityBatches.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/UnityBatches.cmake)

function(vesora_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  _vesora_sources(sources)
  if(NOT sources)
    add_library(vesora_${name} INTERFACE)
    target_include_directories(vesora_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(vesora_${name} INTERFACE ${ARG_DEPS} ${ARG_LIBS} Threads::Threads)
    _vesora_takes_qt(qt ${ARG_DEPS} ${ARG_LIBS})
    if(qt)
      set_property(GLOBAL APPEND PROPERTY VESORA_QT_LIBRARIES vesora_${name})
    endif()
    return()
  endif()
  # The sanitizer build makes shared libraries (VESORA_SHARED): its
  # instrumentation multiplies code and data several times, and each test
  # binary would otherwise carry its own copy of every library it uses. A
  # library that takes GoogleTest stays static, as Debian ships it.
  set(kind STATIC)
  if(VESORA_SHARED AND NOT "GTest::gtest" IN_LIST ARG_LIBS)
    set(kind SHARED)
  endif()
  add_library(vesora_${name} ${kind})
  _vesora_add_sources(vesora_${name} ${sources})
  target_include_directories(vesora_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(vesora_${name} PRIVATE ${VESORA_WARNINGS})
  target_link_libraries(vesora_${name} PUBLIC ${ARG_DEPS} ${ARG_LIBS} Threads::Threads)
  _vesora_takes_qt(qt ${ARG_DEPS} ${ARG_LIBS})
  if(NOT qt)
    target_compile_options(vesora_${name} PRIVATE ${VESORA_LIBRARY_OPTIMISATION})
  endif()
  if(qt)
    set_property(GLOBAL APPEND PROPERTY VESORA_QT_LIBRARIES vesora_${name})
    _vesora_use_pch(vesora_${name} QT)
  else()
    _vesora_use_pch(vesora_${name})
  endif()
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
  add_executable(${name}_tests)
  _vesora_add_sources(${name}_tests ${sources})
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name}_tests PRIVATE ${VESORA_WARNINGS})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} ${ARG_MAIN} GTest::gtest GTest::gmock)
  _vesora_takes_qt(qt ${ARG_MAIN} ${ARG_LIBS})
  # Binaries over the foundation: each process its own data folder.
  if(qt AND NOT name MATCHES "^platform_")
    target_sources(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/own_data_folder.cpp)
  endif()
  if(qt)
    _vesora_use_pch(${name}_tests TEST QT)
  else()
    _vesora_use_pch(${name}_tests TEST)
  endif()
  # An optimised build tests the libraries as they ship (-O2), but a test
  # binary's own sources are mostly GoogleTest's and the fixtures' templates,
  # where code generation at -O2 takes most of their compile time for no gain
  # in what the tests check: they compile unoptimised, in less than half the
  # time with clang.
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
    target_compile_options(${name}_tests PRIVATE -O0)
  endif()
  # One CTest entry per suite, listed by the binary itself once it links
  # (cmake/TestSuites.cmake); until then one entry that says it is not built.
  # Stack use after return is off, as g++'s sanitizer runtime always had it:
  # clang's turns it on by default and it costs a fifth of the tests' time.
  set(environment
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
    "VESORA_TEST_DATA_DIR=${CMAKE_CURRENT_SOURCE_DIR}/data" ${ARG_ENV})
  list(JOIN environment "|" environment)
  set(suites ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  add_custom_command(TARGET ${name}_tests POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNAME=${name} -DEXECUTABLE=$<TARGET_FILE:${name}_tests>
            -DWORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR} "-DENVIRONMENT=${environment}"
            -DOUTPUT=${suites} -DCOSTS=${PROJECT_SOURCE_DIR}/cmake/SuiteCosts.cmake
            -P ${PROJECT_SOURCE_DIR}/cmake/TestSuites.cmake
    BYPRODUCTS ${suites}
    VERBATIM)
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake CONTENT
    "if(EXISTS [==[${suites}]==])\n  include([==[${suites}]==])\nelse()\n  add_test([==[${name}/NOT_BUILT]==] [==[${name}_tests_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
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
  add_executable(bench_${name})
  _vesora_add_sources(bench_${name} ${sources})
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# The translation table the build writes beside the program (data/program).
set(VESORA_TRANSLATION_TABLE ${CMAKE_BINARY_DIR}/app/vesora_fra.dat)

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
