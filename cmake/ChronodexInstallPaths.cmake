# Installed files that name installed paths are written when `cmake --install` runs, so that the
# paths follow the prefix given then (`--prefix`) and the DESTDIR, not the prefix configured.

# Installs `destination`/`name` (`destination` relative to the prefix) by running `code` at
# install time, which writes the file "${target}" (DESTDIR included); there,
# ${CMAKE_INSTALL_FULL_BINDIR} and ${CMAKE_INSTALL_FULL_LIBEXECDIR} name the install-time folders.
#   chx_install_written_file(<name> <destination> <code> [COMPONENT <component>])
function(chx_install_written_file name destination code)
  cmake_parse_arguments(ARG "" "COMPONENT" "" ${ARGN})
  set(component)
  if(ARG_COMPONENT)
    set(component COMPONENT ${ARG_COMPONENT})
  endif()
  install(CODE "
    block(PROPAGATE CMAKE_INSTALL_MANIFEST_FILES)
      set(CMAKE_INSTALL_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      set(CMAKE_INSTALL_FULL_LIBEXECDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}\")
      set(installed \"\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\")
      set(target \"\$ENV{DESTDIR}\${installed}\")
      message(STATUS \"Installing: \${target}\")
      file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}\")
      ${code}
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${installed}\")
    endblock()" ${component})
endfunction()

# Installs `template` (configure_file @ONLY, with the install-time folders above) as
# `destination`/`name`.
#   chx_install_configured_file(<template> <name> <destination> [COMPONENT <component>])
function(chx_install_configured_file template name destination)
  chx_install_written_file(${name} ${destination}
    "configure_file(\"${template}\" \"\${target}\" @ONLY)" ${ARGN})
endfunction()
