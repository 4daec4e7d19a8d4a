# vl_add_dbus_class(TARGET <library> XML <interface.xml> BASENAME <name> PARENT_HEADER <header>
#                   PARENT_CLASS <class> ADAPTOR_CLASS <class> SERVICE <bus name> EXECUTABLE <program target>
#                   [ARGS <arguments>] [VIRTUAL])
# The class's side of one out-of-process class: the adaptor generated from the interface XML (<name>adaptor.h)
# joins the library that holds the class (with VIRTUAL, for a class served as a QDBusVirtualObject that
# answers its messages itself, the XML as the text constant k<ADAPTOR_CLASS>Xml in <name>interface.h instead), a proxy library <library>_proxy (<name>proxy.h) is made from the same XML for clients
# and tests (so both sides agree by construction), and a D-Bus service file that starts the program is
# written into ${VL_DBUS_SERVICE_DIR}, which the test bus configuration ${VL_DBUS_SESSION_CONF} names.
find_package(Qt6 6.4 REQUIRED COMPONENTS DBus)
set(VL_DBUS_SERVICE_DIR ${CMAKE_BINARY_DIR}/dbus/services CACHE INTERNAL "")
set(VL_DBUS_SESSION_CONF ${CMAKE_BINARY_DIR}/dbus/session.conf CACHE INTERNAL "")
file(GENERATE OUTPUT ${VL_DBUS_SESSION_CONF} CONTENT "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"
 \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <servicedir>${VL_DBUS_SERVICE_DIR}</servicedir>
  <policy context=\"default\">
    <allow send_destination=\"*\" eavesdrop=\"true\"/>
    <allow eavesdrop=\"true\"/>
    <allow own=\"*\"/>
  </policy>
</busconfig>
")

function(vl_add_dbus_class)
  cmake_parse_arguments(ARG "VIRTUAL" "TARGET;XML;BASENAME;PARENT_HEADER;PARENT_CLASS;ADAPTOR_CLASS;SERVICE;EXECUTABLE" "ARGS" ${ARGN})
  set(base ${ARG_BASENAME})
  if(ARG_VIRTUAL)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_XML})
    file(READ ${ARG_XML} xml)
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${base}interface.h @ONLY
      CONTENT "#pragma once\n// Made by the build from ${ARG_XML}.\ninline constexpr char k${ARG_ADAPTOR_CLASS}Xml[] = R\"xml(${xml})xml\";\n")
  else()
    set(adaptor_sources)
    qt_add_dbus_adaptor(adaptor_sources ${ARG_XML} ${ARG_PARENT_HEADER} ${ARG_PARENT_CLASS} ${base}adaptor ${ARG_ADAPTOR_CLASS})
    target_sources(${ARG_TARGET} PRIVATE ${adaptor_sources})
    # The interface element as a string literal, <ADAPTOR_CLASS>_INTROSPECTION in <name>introspection.h: Qt
    # reads an adaptor's introspection from its own class only, so a subclass of the adaptor names it again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_XML})
    file(READ ${ARG_XML} xml)
    string(REGEX MATCH "<interface.*</interface>" interface_xml "${xml}")
    string(REPLACE "\\" "\\\\" interface_xml "${interface_xml}")
    string(REPLACE "\"" "\\\"" interface_xml "${interface_xml}")
    string(REPLACE "\n" "\\n" interface_xml "${interface_xml}")
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${base}introspection.h @ONLY
      CONTENT "#pragma once\n// Made by the build from ${ARG_XML}.\n#define ${ARG_ADAPTOR_CLASS}_INTROSPECTION \"  @interface_xml@\\n\"\n")
  endif()
  target_include_directories(${ARG_TARGET} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${ARG_TARGET} PUBLIC Qt6::DBus dbusclass)

  set(proxy_sources)
  qt_add_dbus_interface(proxy_sources ${ARG_XML} ${base}proxy)
  add_library(${ARG_TARGET}_proxy STATIC ${proxy_sources})
  target_include_directories(${ARG_TARGET}_proxy PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${ARG_TARGET}_proxy PUBLIC Qt6::DBus)

  if(NOT ARG_EXECUTABLE)
    return()
  endif()
  list(JOIN ARG_ARGS " " arguments)
  file(GENERATE OUTPUT ${VL_DBUS_SERVICE_DIR}/${ARG_SERVICE}.service CONTENT "[D-BUS Service]
Name=${ARG_SERVICE}
Exec=$<TARGET_FILE:${ARG_EXECUTABLE}> ${arguments}
")
endfunction()

# vl_add_dbus_test(NAME <test> COMMAND <program and arguments>): a test run on a private session bus
# of its own (dbus-run-session) that starts the programs of the service files on demand, with a
# temporary folder (TMPDIR) of its own, so that it can check it leaves that folder as it found it.
function(vl_add_dbus_test)
  cmake_parse_arguments(ARG "" "NAME" "COMMAND" ${ARGN})
  set(tmpdir ${CMAKE_BINARY_DIR}/testtmp/${ARG_NAME})
  file(MAKE_DIRECTORY ${tmpdir})
  # Qt makes a runtime folder in TMPDIR when XDG_RUNTIME_DIR is unset: one of the tests' own, beside it.
  set(runtime ${CMAKE_BINARY_DIR}/testtmp/runtime)
  file(MAKE_DIRECTORY ${runtime})
  file(CHMOD ${runtime} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  add_test(NAME ${ARG_NAME} COMMAND dbus-run-session --config-file=${VL_DBUS_SESSION_CONF} -- ${ARG_COMMAND})
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VL_SOURCE_DIR=${PROJECT_SOURCE_DIR};VL_DBUS_SESSION_CONF=${VL_DBUS_SESSION_CONF};TMPDIR=${tmpdir};XDG_RUNTIME_DIR=${runtime}")
endfunction()
