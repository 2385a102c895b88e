# The desktop integration as `cmake --install` lays it out, and the quoting of Exec= for program
# paths that hold the characters the Desktop Entry rules reserve.
# cmake -DSOURCE_DIR=<source tree> -DBUILD_DIR=<build tree> -DWORK_DIR=<empty folder> -P DesktopEntryTest.cmake
include(${SOURCE_DIR}/cmake/ChronodexDesktopEntry.cmake)

function(fail message)
  message(SEND_ERROR "${message}")
endfunction()

function(expect_valid file)
  execute_process(COMMAND desktop-file-validate ${file} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "")
    file(READ ${file} text)
    fail("desktop-file-validate refuses ${file}:\n${output}\n${text}")
  endif()
endfunction()

# Each case: the program path, then the Exec= value as it must stand in the file.
set(cases
  "/usr/bin/lookglass" "/usr/bin/lookglass"
  "/opt/my programs/lookglass" "\"/opt/my programs/lookglass\""
  "/opt/it's/lookglass" "\"/opt/it's/lookglass\""
  "/opt/a$b/lookglass" "\"/opt/a\\\\$b/lookglass\""
  "/opt/100%/lookglass" "/opt/100%%/lookglass"
  "/opt/50% off/lookglass" "\"/opt/50%% off/lookglass\""
  "/opt/back\\slash/lookglass" "\"/opt/back\\\\\\\\slash/lookglass\""
  "/opt/say \"hi\"/lookglass" "\"/opt/say \\\\\"hi\\\\\"/lookglass\""
  "/opt/tick`/lookglass" "\"/opt/tick\\\\`/lookglass\""
  "/opt/(x86)/lookglass" "\"/opt/(x86)/lookglass\""
  "/opt/~user/a&b|c/lookglass" "\"/opt/~user/a&b|c/lookglass\""
  "/opt/Grüße/lookglass" "/opt/Grüße/lookglass")
file(MAKE_DIRECTORY ${WORK_DIR})
list(LENGTH cases count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET cases ${i} program)
  list(GET cases ${j} expected)
  chx_desktop_exec(exec "${program}" "-Embedding")
  if(NOT exec STREQUAL "${expected} -Embedding")
    fail("Exec for '${program}' is '${exec}', expected '${expected} -Embedding'")
  endif()
  set(file ${WORK_DIR}/case${i}.desktop)
  file(WRITE ${file} "[Desktop Entry]\nType=Application\nName=Chronodex\nExec=${exec}\n")
  expect_valid(${file})
endforeach()

# What the component "desktop" installs.
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component desktop
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("cmake --install failed:\n${output}")
endif()
set(entry ${prefix}/share/applications/com.quarnel.Chronodex.Lookglass.desktop)
if(NOT EXISTS ${entry})
  fail("no desktop entry installed at ${entry}")
else()
  expect_valid(${entry})
  file(STRINGS ${entry} icon REGEX "^Icon=")
  if(NOT icon STREQUAL "Icon=chronodex")
    fail("the entry names the icon '${icon}'")
  endif()
  file(STRINGS ${entry} name REGEX "^Name=")
  if(NOT name STREQUAL "Name=Chronodex")
    fail("the entry is named '${name}'")
  endif()
endif()
foreach(size 16 32 48)
  set(png ${prefix}/share/icons/hicolor/${size}x${size}/apps/chronodex.png)
  if(NOT EXISTS ${png})
    fail("no ${size} pixel icon at ${png}")
    continue()
  endif()
  # The PNG header's width and height, four bytes each from byte 16.
  file(READ ${png} header OFFSET 16 LIMIT 8 HEX)
  math(EXPR expected_hex "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${expected_hex}" 2 -1 digits)
  string(LENGTH "${digits}" length)
  math(EXPR zeros "8 - ${length}")
  string(REPEAT "0" ${zeros} padding)
  if(NOT header STREQUAL "${padding}${digits}${padding}${digits}")
    fail("${png} is not ${size} x ${size} pixels (header ${header})")
  endif()
endforeach()
set(service ${prefix}/share/dbus-1/services/com.quarnel.Chronodex.Lookglass.service)
if(NOT EXISTS ${service})
  fail("no bus service file at ${service}")
else()
  file(READ ${service} text)
  if(NOT text MATCHES "Name=com.quarnel.Chronodex.Lookglass\nExec=[^\n]*/lookglass -Embedding\n")
    fail("the bus service file reads:\n${text}")
  endif()
endif()
