# End-to-end tests: a node test script that drives the real program under Xvfb and a private D-Bus
# session (tests/e2e/run.sh), registered with
#
#   qv_add_e2e_test(<name> <script in the current folder>
#                   [LOOPBACK]             talks to fakes on the loopback build's fixed ports: runs alone
#                   [KEYRING]              needs the real keyring (secret-tool, gnome-keyring-daemon)
#                   [PROGRAMS <program>...] further programs it runs, each passed as QV_<PROGRAM> (QV_JAVA=...)
#                   [ENV <VAR=value>...]   more environment; QV_LAUNCHER_BIN is always set and, with
#                                          LOOPBACK, QV_LOOPBACK_PORT, QV_SIGN_IN_PORT and QV_LOOPBACK_CA_DIR
#                   [FIXTURES <fixture>...])
#
# A test whose needs this machine does not meet is left out with a warning.
function(qv_add_e2e_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 arg "LOOPBACK;KEYRING" "" "PROGRAMS;ENV;FIXTURES")
  if(NOT TARGET quorvane-launcher OR NOT EXISTS ${PROJECT_SOURCE_DIR}/tests/e2e/run.sh)
    return()
  endif()
  if(arg_LOOPBACK AND NOT QV_ENDPOINTS_PROFILE STREQUAL "loopback")
    return()
  endif()
  set(needed node WebKitWebDriver Xvfb dbus-run-session ${arg_PROGRAMS})
  if(arg_KEYRING)
    list(APPEND needed secret-tool gnome-keyring-daemon)
  endif()
  foreach(program IN LISTS needed)
    string(MAKE_C_IDENTIFIER "QV_PROGRAM_${program}" var)
    find_program(${var} ${program})
    if(NOT ${var})
      message(WARNING "${name} left out: ${program} is needed")
      return()
    endif()
  endforeach()

  set(env "QV_LAUNCHER_BIN=$<TARGET_FILE:quorvane-launcher>")
  if(arg_LOOPBACK)
    get_filename_component(ca_dir ${QV_LOOPBACK_CA_FILE} DIRECTORY)
    math(EXPR sign_in_port "${QV_LOOPBACK_PORT} + 1")
    list(APPEND env "QV_LOOPBACK_PORT=${QV_LOOPBACK_PORT}" "QV_SIGN_IN_PORT=${sign_in_port}"
         "QV_LOOPBACK_CA_DIR=${ca_dir}")
  endif()
  foreach(program IN LISTS arg_PROGRAMS)
    string(MAKE_C_IDENTIFIER "${program}" upper)
    string(TOUPPER "${upper}" upper)
    string(MAKE_C_IDENTIFIER "QV_PROGRAM_${program}" var)
    list(APPEND env "QV_${upper}=${${var}}")
  endforeach()
  list(APPEND env ${arg_ENV})

  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/run.sh ${QV_PROGRAM_node} --test ${CMAKE_CURRENT_SOURCE_DIR}/${script}
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 120 LABELS e2e)
  if(arg_LOOPBACK)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE RESOURCE_LOCK loopback_ports)
  endif()
  if(arg_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${arg_FIXTURES}")
  endif()
endfunction()
