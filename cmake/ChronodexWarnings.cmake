# Warnings apply to the project's own targets only, never to generated or third-party code.
function(chx_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
                                           -Wnon-virtual-dtor -Wcast-align -Wunused)
  # A unity build includes each source file into a batch file, so GCC takes a source file's
  # classes for a header's and warns of their members from its anonymous namespace.
  if(CMAKE_UNITY_BUILD)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(CHX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
