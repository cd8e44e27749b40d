# Builds and runs the consumer program in one of its modes and compares the
# document it writes with the expected bytes.
#   install:      installs the tablelog build TABLELOG_BINARY_DIR into PREFIX
#   package:      the consumer finds the installed package with find_package;
#                 with TOOLCHAIN_FILE, as a cross-compiling user configures
#                 it (that toolchain file and CMAKE_PREFIX_PATH), and run
#                 with EMULATOR
#   build-tree:   as package, but the package is the build tree
#                 TABLELOG_BINARY_DIR itself (tablelog_DIR), not installed;
#                 a DLL is found in LIBRARY_DIR
#   subdirectory: the consumer adds the source tree TABLELOG_SOURCE_DIR
#   pkg-config:   the consumer is compiled by hand with pkg-config's flags;
#                 skipped without pkg-config unless
#                 TABLELOG_REQUIRE_PKG_CONFIG=1
#   run:          runs PROGRAM, the consumer as a cross build made it, with
#                 EMULATOR
#   sink:         builds, against the installed package and spdlog, the
#                 program that logs through the spdlog sink, and compares its
#                 document with EXPECTED_SINK, times and thread ids aside
# The package, build-tree and subdirectory modes find no spdlog, even where
# it is installed: a program that does not use the sink must build without
# it. They also check which headers a program reaches through
# tablelog::tablelog: the public ones, and none of the library's detail/,
# the tests' or the demonstration's.

set(public_header tablelog/html_log.h)
set(private_headers
  detail/log_file.h
  src/detail/log_file.h
  tests/support/temp_dir.h
  demo/first_html_log.h
)
set(strict_flags -Wall -Wextra -Wpedantic -Werror)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
    OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${status}): ${command}\n${output}")
  endif()
endfunction()

# Runs the consumer, with the environment settings in ARGN, in an empty
# directory and compares the document it writes.
function(check_document program)
  set(run_dir "${WORK_DIR}/${MODE}-run")
  file(REMOVE_RECURSE "${run_dir}")
  file(MAKE_DIRECTORY "${run_dir}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ARGN}
      ${EMULATOR} "${program}"
    WORKING_DIRECTORY "${run_dir}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the consumer exited with ${status}")
  endif()
  file(READ "${run_dir}/consumer.htm" written)
  file(READ "${EXPECTED}" expected)
  if(NOT written STREQUAL expected)
    message(FATAL_ERROR "consumer.htm differs:\n${written}\nexpected:\n${expected}")
  endif()
endfunction()

# Runs the sink consumer in an empty directory and compares its document,
# with each time, the zone of the time it was opened in and each thread id,
# which differ from run to run, put as TIME, ZONE and THREAD.
function(check_sink_document program)
  set(run_dir "${WORK_DIR}/${MODE}-run")
  file(REMOVE_RECURSE "${run_dir}")
  file(MAKE_DIRECTORY "${run_dir}")
  run("${program}" WORKING_DIRECTORY "${run_dir}")
  file(READ "${run_dir}/sink.htm" written)
  string(REGEX REPLACE "[0-9]+-[0-9]+-[0-9]+ [0-9]+:[0-9]+:[0-9]+(\\.[0-9]+)?"
    "TIME" written "${written}")
  string(REGEX REPLACE "UTC[-+][0-9][0-9]:[0-9][0-9]" "ZONE" written
    "${written}")
  string(REGEX REPLACE "(\">)[0-9]+(<TD)" "\\1THREAD\\2" written
    "${written}")
  file(READ "${EXPECTED_SINK}" expected)
  if(NOT written STREQUAL expected)
    message(FATAL_ERROR "sink.htm differs:\n${written}\nexpected:\n${expected}")
  endif()
endfunction()

# Builds probe_<n> of the configured consumer for each header: the public
# one must compile, every private one must fail for want of the header.
function(check_probes)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${build_dir}"
      --target probe_0
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${public_header} does not compile:\n${output}")
  endif()
  set(n 1)
  foreach(header IN LISTS private_headers)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${build_dir}"
        --target probe_${n}
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(FIND "${output}" "${header}" named)
    if(status EQUAL 0)
      message(FATAL_ERROR "a program can include ${header}")
    elseif(named EQUAL -1 OR NOT output MATCHES "No such file|not found")
      message(FATAL_ERROR "probe of ${header} failed otherwise:\n${output}")
    endif()
    math(EXPR n "${n} + 1")
  endforeach()
endfunction()

set(build_dir "${WORK_DIR}/${MODE}-build")
file(REMOVE_RECURSE "${build_dir}")
list(JOIN private_headers "," probes)
set(without_spdlog -DCMAKE_DISABLE_FIND_PACKAGE_spdlog=ON)
set(configure ${CMAKE_COMMAND} -S "${CONSUMER_DIR}" -B "${build_dir}"
  -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DPROBE_HEADERS=${public_header},${probes})

if(MODE STREQUAL "install")
  file(REMOVE_RECURSE "${PREFIX}")
  run(${CMAKE_COMMAND} --install "${TABLELOG_BINARY_DIR}" --prefix "${PREFIX}"
    --config "${BUILD_TYPE}")
elseif(MODE STREQUAL "package" OR MODE STREQUAL "build-tree")
  if(MODE STREQUAL "package")
    set(find_tablelog -DCMAKE_PREFIX_PATH=${PREFIX})
    set(dll_dir "${PREFIX}/bin")
  else()
    set(find_tablelog -Dtablelog_DIR=${TABLELOG_BINARY_DIR})
    set(dll_dir "${LIBRARY_DIR}")
  endif()
  set(run_settings "")
  if(TOOLCHAIN_FILE)
    list(APPEND configure "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
    # A DLL is found as a Windows user finds it, on the search path, which
    # is WINEPATH under Wine.
    if(EMULATOR)
      set(run_settings "WINEPATH=Z:${dll_dir}")
    endif()
  endif()
  run(${configure} ${find_tablelog} ${without_spdlog})
  run(${CMAKE_COMMAND} --build "${build_dir}")
  check_document("${build_dir}/consumer${EXECUTABLE_SUFFIX}" ${run_settings})
  check_probes()
elseif(MODE STREQUAL "subdirectory")
  run(${configure} -DTABLELOG_SOURCE_DIR=${TABLELOG_SOURCE_DIR}
    ${without_spdlog})
  run(${CMAKE_COMMAND} --build "${build_dir}")
  check_document("${build_dir}/consumer")
  check_probes()
elseif(MODE STREQUAL "pkg-config")
  if(NOT PKG_CONFIG)
    if("$ENV{TABLELOG_REQUIRE_PKG_CONFIG}" STREQUAL "1")
      message(FATAL_ERROR "pkg-config not found: install pkg-config")
    endif()
    message("SKIPPED: pkg-config not found; install it to run this test")
    return()
  endif()
  file(GLOB_RECURSE pc_file "${PREFIX}/*/tablelog.pc")
  if(NOT pc_file)
    message(FATAL_ERROR "no tablelog.pc under ${PREFIX}")
  endif()
  get_filename_component(pc_dir "${pc_file}" DIRECTORY)
  set(pkg_config ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
    ${PKG_CONFIG})
  # The consumer links as a static link would, with what tablelog.pc says
  # the library needs besides itself: the thread library.
  execute_process(COMMAND ${pkg_config} --static --cflags --libs tablelog
    RESULT_VARIABLE status OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know tablelog")
  endif()
  execute_process(COMMAND ${pkg_config} --libs tablelog
    OUTPUT_VARIABLE shared_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT flags MATCHES "thread")
    message(FATAL_ERROR "tablelog.pc names no thread library for a static "
      "link: '${flags}' (without --static: '${shared_flags}')")
  endif()
  execute_process(COMMAND ${pkg_config} --variable=libdir tablelog
    OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  file(MAKE_DIRECTORY "${build_dir}")
  run(${CXX_COMPILER} -std=c++17 ${strict_flags} "${CONSUMER_DIR}/main.cpp"
    "${CONSUMER_DIR}/every_header.cpp" -o "${build_dir}/consumer" ${flags})
  # A shared tablelog in a prefix of its own is found as a user finds it:
  # with the loader's search path set to pkg-config's libdir.
  check_document("${build_dir}/consumer" "LD_LIBRARY_PATH=${libdir}")
elseif(MODE STREQUAL "sink")
  run(${configure} -DCMAKE_PREFIX_PATH=${PREFIX} -DCONSUMER_SPDLOG=ON)
  run(${CMAKE_COMMAND} --build "${build_dir}" --target sink_consumer)
  check_sink_document("${build_dir}/sink_consumer")
elseif(MODE STREQUAL "run")
  check_document("${PROGRAM}")
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
