# The one way tests/ declares a test program.
include(GoogleTest)

# tablelog_add_test_program(<name>
#   SOURCES <file>...
#   [LIBRARIES <library>...]
#   [INCLUDE_DIRECTORIES <dir>...]
#   [DEFINITIONS <definition>...]
#   [GTEST [ALONE <filter>] | TEST <test name>])
# builds the program <name> from SOURCES with the project's warnings,
# linked privately with LIBRARIES; one that links tablelog::tablelog finds
# tablelog's DLL beside it. With GTEST each of its GoogleTest cases is a
# test; with TEST the program, run without arguments, is the one test of
# that name. Where the build runs its programs under Wine (the target
# tablelog_wine_prefix), the program is built after the Wine prefix and its
# tests run in the Wine session (the fixture wine). The GoogleTest cases that
# the filter ALONE names run with no other test beside them (RUN_SERIAL):
# they start a browser, whose start-up takes the whole machine.
function(tablelog_add_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "GTEST" "TEST;ALONE"
    "SOURCES;LIBRARIES;INCLUDE_DIRECTORIES;DEFINITIONS")
  if(arg_UNPARSED_ARGUMENTS OR (arg_GTEST AND arg_TEST))
    message(FATAL_ERROR "tablelog_add_test_program(${name}): bad arguments")
  endif()

  add_executable(${name} ${arg_SOURCES})
  target_include_directories(${name} PRIVATE ${arg_INCLUDE_DIRECTORIES})
  target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  tablelog_set_warnings(${name})
  if("tablelog::tablelog" IN_LIST arg_LIBRARIES)
    tablelog_copy_runtime_dlls(${name})
  endif()

  set(session_properties "")
  if(TARGET tablelog_wine_prefix)
    add_dependencies(${name} tablelog_wine_prefix)
    set(session_properties FIXTURES_REQUIRED wine)
  endif()

  if(arg_GTEST)
    set(discovery_options "")
    if(session_properties)
      set(discovery_options PROPERTIES ${session_properties})
    endif()
    if(arg_ALONE)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        TEST_FILTER "-${arg_ALONE}" ${discovery_options})
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        TEST_FILTER "${arg_ALONE}"
        PROPERTIES RUN_SERIAL TRUE ${session_properties})
    else()
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${discovery_options})
    endif()
  elseif(arg_TEST)
    add_test(NAME ${arg_TEST} COMMAND ${name})
    if(session_properties)
      set_tests_properties(${arg_TEST} PROPERTIES ${session_properties})
    endif()
  endif()
endfunction()
