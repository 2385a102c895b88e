# Precompiled headers: the standard library, GoogleTest and Qt are most of what each source file
# parses. Each header set is precompiled once, by an anchor library below, and reused by the
# targets that ask for it. GCC uses a precompiled header only where it was made with the same
# code-generation options and with the same definition of every macro it tests, so:
# - every user compiles position-independent code (-fPIC) with the project's warnings
#   (-Wpedantic changes what the compiler predefines), as the anchors do;
# - _REENTRANT, which the APR flags define and glibc tests, is defined everywhere (glibc treats
#   it as obsolete, so it changes nothing else);
# - CMake compiles the users with -Winvalid-pch, which -Werror turns into an error: a header set
#   that can no longer be used fails the build instead of silently losing the time it saves.
add_compile_definitions(_REENTRANT)

set(chx_std_headers
  <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <filesystem> <fstream>
  <functional> <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string>
  <string_view> <thread> <utility> <vector>)
set(chx_qt_headers <QObject> <QString> <QTimer> <QWidget> <QDialog> <QCoreApplication>)

function(chx_add_header_set name)
  add_library(${name} STATIC ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pch/Anchor.cpp)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  chx_set_warnings(${name})
  target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()

chx_add_header_set(chx_headers_std ${chx_std_headers})
chx_add_header_set(chx_headers_qt ${chx_std_headers} ${chx_qt_headers})
target_link_libraries(chx_headers_qt PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets)

# chx_reuse_headers(<target> std|qt|gtest)
# Compiles <target> with the precompiled header set named. Where the standard headers come from
# a precompiled header, GCC 12 reports its known false positives of std::string's inlined copies
# (-Warray-bounds, -Wstringop-overflow, -Wstringop-overread, -Wrestrict) in project code that
# merely builds strings; the sanitizer builds check the real bounds at run time.
function(chx_reuse_headers target set)
  target_precompile_headers(${target} REUSE_FROM chx_headers_${set})
  target_compile_options(${target} PRIVATE -fPIC
    -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
endfunction()
