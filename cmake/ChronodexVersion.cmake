# The version of every program file, embedded as an ELF note that FileUtil::getFileVersion reads.

set(CHX_VERSION_NOTE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VersionNote.cpp.in)

# chx_write_version_note(<file> <major> <minor> <patch> <tweak>)
# Writes a source file that puts the given version into the note of whatever links it.
function(chx_write_version_note file major minor patch tweak)
  set(CHX_NOTE_MAJOR ${major})
  set(CHX_NOTE_MINOR ${minor})
  set(CHX_NOTE_PATCH ${patch})
  set(CHX_NOTE_TWEAK ${tweak})
  configure_file(${CHX_VERSION_NOTE_TEMPLATE} ${file} @ONLY)
endfunction()

# chx_embed_version(<target>)
# Every program target calls this, so that its file carries the project version.
function(chx_embed_version target)
  set(file ${PROJECT_BINARY_DIR}/generated/ChronodexVersionNote.cpp)
  set(tweak ${PROJECT_VERSION_TWEAK})
  if("${tweak}" STREQUAL "")
    set(tweak 0)
  endif()
  chx_write_version_note(${file} ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} ${tweak})
  target_sources(${target} PRIVATE ${file})
endfunction()
