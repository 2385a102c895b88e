# Desktop entries (".desktop" files) that `cmake --install` puts into the applications folder.

# chx_desktop_exec_word(<out> <word>)
# One word of an Exec= value as it stands in the file: a word that holds a reserved character is
# put in double quotes with '"', '`', '$' and '\' escaped by a backslash, every '%' is doubled
# (a field code otherwise), and the value then gets the escapes of a string value ('\' doubled).
# A word with a control character cannot be carried and stops the configuration.
function(chx_desktop_exec_word out word)
  string(ASCII 1 first_control)
  string(ASCII 31 last_control)
  string(ASCII 127 delete)
  if(word MATCHES "[${first_control}-${last_control}${delete}]")
    message(FATAL_ERROR "A desktop entry cannot start \"${word}\": it holds a control character")
  endif()
  set(quoted "${word}")
  if(word STREQUAL "" OR word MATCHES "[ \"'\\\\><~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    string(REPLACE "`" "\\`" quoted "${quoted}")
    string(REPLACE "$" "\\$" quoted "${quoted}")
    set(quoted "\"${quoted}\"")
  endif()
  string(REPLACE "%" "%%" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  set(${out} "${quoted}" PARENT_SCOPE)
endfunction()

# chx_desktop_exec(<out> <program> [<argument>...])
# The whole Exec= value for a program and its arguments, each taken literally.
function(chx_desktop_exec out)
  set(words "")
  foreach(word IN LISTS ARGN)
    chx_desktop_exec_word(quoted "${word}")
    list(APPEND words "${quoted}")
  endforeach()
  list(JOIN words " " value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
