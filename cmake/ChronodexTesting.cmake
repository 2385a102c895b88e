find_package(GTest REQUIRED)
include(GoogleTest)

# chx_add_gtest(<name> SOURCES <files...> [LIBRARIES <libs...>] [LABELS <labels...>]
#               [TIMEOUT <seconds>] [ENVIRONMENT <NAME=value...>])
# Builds one GoogleTest executable and registers each of its tests with CTest, so that
# ctest -j runs them in parallel. Label "tsan" marks tests that the ThreadSanitizer build runs.
# Each test may take TIMEOUT seconds (300 unless given).
function(chx_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  chx_set_warnings(${name})
  target_link_libraries(${name} PRIVATE chx_testsupport ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS gui ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
