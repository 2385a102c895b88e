find_package(GTest REQUIRED)
include(GoogleTest)

# chx_add_gtest(<name> SOURCES <files...> [LIBRARIES <libs...>] [LABELS <labels...>])
# Builds one GoogleTest executable and registers each of its tests with CTest, so that
# ctest -j runs them in parallel. Label "tsan" marks tests that the ThreadSanitizer build runs.
function(chx_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  chx_set_warnings(${name})
  target_link_libraries(${name} PRIVATE chx_testsupport ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
  set(properties TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
