# Removes exactly the files the last `cmake --install` of this build tree wrote (its
# install_manifest.txt), honouring DESTDIR. Folders stay, since others may share them (the
# icon theme, the file manager's extension folder, the bus's service folder).
#   cmake --build <build> --target uninstall
set(manifest "${CMAKE_BINARY_DIR}/install_manifest.txt")
if(NOT EXISTS "${manifest}")
  message(STATUS "Nothing to uninstall: ${manifest} does not exist")
  return()
endif()
file(STRINGS "${manifest}" installed)
foreach(file IN LISTS installed)
  set(target "$ENV{DESTDIR}${file}")
  if(EXISTS "${target}" OR IS_SYMLINK "${target}")
    message(STATUS "Removing ${target}")
    file(REMOVE "${target}")
  endif()
endforeach()
