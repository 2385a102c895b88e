# Warnings apply to the project's own targets only, never to generated or third-party code.
function(chx_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local
                                           -Wnon-virtual-dtor -Wcast-align -Wunused)
  if(CHX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
