find_package(GTest REQUIRED)
include(GoogleTest)

# Every test program compiles with the standard library and GoogleTest precompiled; those that link
# Qt themselves with Qt as well.
chx_add_header_set(chx_headers_gtest ${chx_std_headers} <gmock/gmock.h> <gtest/gtest.h>)
target_link_libraries(chx_headers_gtest PRIVATE GTest::gmock GTest::gtest)
chx_add_header_set(chx_headers_gtest_qt ${chx_std_headers} ${chx_qt_headers} <gmock/gmock.h> <gtest/gtest.h>)
target_link_libraries(chx_headers_gtest_qt PRIVATE GTest::gmock GTest::gtest Qt6::Core Qt6::Gui Qt6::Widgets)

# Every test program (and every program or file a test needs that no test program depends on)
# joins the aggregate target `chx_test_programs`, and those of the tests labelled "tsan" join
# `chx_tsan_test_programs` too: the sanitizer trees build only these (scripts/test). Test
# programs registered through the functions below join by themselves.

# chx_test_needs(<targets...>)
# Puts <targets> into the aggregate of the tests of this folder (and the thread-sanitizer one
# when the folder's tests are labelled "tsan"): for a test added with add_test.
function(chx_test_needs)
  set_property(GLOBAL APPEND PROPERTY CHX_TEST_PROGRAMS ${ARGN})
  get_property(folder_labels DIRECTORY PROPERTY LABELS)
  if("tsan" IN_LIST folder_labels)
    set_property(GLOBAL APPEND PROPERTY CHX_TSAN_TEST_PROGRAMS ${ARGN})
  endif()
endfunction()

# chx_discover_gtests(<name> [LABELS <labels...>] [TIMEOUT <seconds>] [ENVIRONMENT <NAME=value...>])
# Registers each test of the GoogleTest program <name> with CTest (so that ctest -j runs them in
# parallel) and puts <name> into the aggregates; call it after linking <name>'s libraries. Each
# test may take TIMEOUT seconds (300 unless given).
function(chx_discover_gtests name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  get_target_property(libraries ${name} LINK_LIBRARIES)
  if(libraries MATCHES "Qt6::|chx_test_gui")
    chx_reuse_headers(${name} gtest_qt)
  else()
    chx_reuse_headers(${name} gtest)
  endif()
  chx_test_needs(${name})
  if("tsan" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY CHX_TSAN_TEST_PROGRAMS ${name})
  endif()
endfunction()

# chx_add_gtest(<name> SOURCES <files...> [LIBRARIES <libs...>] [LABELS <labels...>]
#               [TIMEOUT <seconds>] [ENVIRONMENT <NAME=value...>])
# Builds one GoogleTest executable and registers its tests (chx_discover_gtests). Label "tsan"
# marks tests that the ThreadSanitizer build runs.
function(chx_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  chx_set_warnings(${name})
  target_link_libraries(${name} PRIVATE chx_testsupport ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
  chx_discover_gtests(${name} TIMEOUT "${ARG_TIMEOUT}" LABELS ${ARG_LABELS} ENVIRONMENT ${ARG_ENVIRONMENT})
endfunction()

# chx_add_gui_test(<name> SOURCES <files...> [LIBRARIES <libs...>])
# A desktop program's GoogleTest executable: its main (chx_test_gui) creates the QApplication
# on the offscreen platform in a temporary home. Its tests carry the label "gui"; a further label
# does not survive test discovery, so tests for the thread-sanitizer run go in a folder whose
# LABELS directory property is "tsan".
function(chx_add_gui_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON)
  chx_set_warnings(${name})
  target_link_libraries(${name} PRIVATE chx_test_gui chx_testsupport ${ARG_LIBRARIES} GTest::gmock GTest::gtest)
  chx_discover_gtests(${name} LABELS gui ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# chx_add_test_program_targets()
# Called once all tests are defined: makes the two aggregate targets.
function(chx_add_test_program_targets)
  foreach(aggregate chx_test_programs chx_tsan_test_programs)
    string(TOUPPER ${aggregate} property)
    get_property(members GLOBAL PROPERTY ${property})
    list(REMOVE_DUPLICATES members)
    add_custom_target(${aggregate})
    if(members)
      add_dependencies(${aggregate} ${members})
    endif()
  endforeach()
endfunction()

# chx_test_costs(<test> <seconds> [<test> <seconds>...])
# Tells ctest how long the tests named (as discovered: Suite.Test) take, so that a tree without a
# test history yet starts them first instead of ending a parallel run on one of them. Call it
# once per folder, after the tests named are registered.
function(chx_test_costs)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/chx_test_costs.cmake)
  set(text "")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs test seconds)
    string(APPEND text "set_tests_properties([=[${test}]=] PROPERTIES COST ${seconds})\n")
  endwhile()
  file(WRITE ${file} "${text}")
  # Test include files run in order, so this one runs after those that add the tests.
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
