# The data files the programs read (the user guide, the busy animation) as `cmake --install`
# lays them out, with a prefix and with DESTDIR: in <prefix>/share/chronodex, none among the
# programs in <prefix>/bin.
# cmake -DBUILD_DIR=<build tree> -DWORK_DIR=<empty folder> -DPREFIX=<configured prefix> -P DataFilesTest.cmake
function(fail message)
  message(SEND_ERROR "${message}")
endfunction()

function(expect_data_files root)
  foreach(name UserGuide.html waitanim.mng)
    if(NOT EXISTS ${root}/share/chronodex/${name})
      fail("${name} is not installed in ${root}/share/chronodex")
    endif()
    if(EXISTS ${root}/bin/${name})
      fail("${name} is installed among the programs in ${root}/bin")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component Unspecified
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("cmake --install --prefix failed:\n${output}")
endif()
expect_data_files(${prefix})

set(stage ${WORK_DIR}/stage)
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage}
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --component Unspecified
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("cmake --install with DESTDIR failed:\n${output}")
endif()
expect_data_files(${stage}${PREFIX})
file(REMOVE_RECURSE ${WORK_DIR})
