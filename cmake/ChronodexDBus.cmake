include_guard(DIRECTORY)

find_package(sdbus-c++ REQUIRED)
find_package(sdbus-c++-tools REQUIRED)

# chx_generate_dbus_bindings(<target> XML <files...> [SUBDIR <dir>])
# Generates "<dir>/<Name>Proxy.h" and "<dir>/<Name>Adaptor.h" for each introspection file
# <Name>.xml at build time and puts them on <target>'s include path as system headers, so the
# project's warnings do not apply to generated code. <dir> defaults to "proxies".
function(chx_generate_dbus_bindings target)
  cmake_parse_arguments(ARG "" "SUBDIR" "XML" ${ARGN})
  if(NOT ARG_SUBDIR)
    set(ARG_SUBDIR proxies)
  endif()
  set(root ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(outputs)
  foreach(xml ${ARG_XML})
    get_filename_component(name ${xml} NAME_WE)
    get_filename_component(xml_path ${xml} ABSOLUTE)
    set(proxy ${root}/${ARG_SUBDIR}/${name}Proxy.h)
    set(adaptor ${root}/${ARG_SUBDIR}/${name}Adaptor.h)
    add_custom_command(
      OUTPUT ${proxy} ${adaptor}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${root}/${ARG_SUBDIR}
      COMMAND SDBusCpp::sdbus-c++-xml2cpp --proxy=${proxy} --adaptor=${adaptor} ${xml_path}
      DEPENDS ${xml_path}
      COMMENT "Generating D-Bus proxy and adaptor for ${name}"
      VERBATIM)
    list(APPEND outputs ${proxy} ${adaptor})
  endforeach()
  target_sources(${target} PRIVATE ${outputs})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} SYSTEM INTERFACE ${root})
  else()
    target_include_directories(${target} SYSTEM PUBLIC ${root})
  endif()
endfunction()
