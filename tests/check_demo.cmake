# Runs the demonstration program the way a user does and checks what it
# leaves. In an empty directory: the sample document byte for byte, nothing
# printed, exit status 0. Where a directory takes the document's name: the
# same quiet status 0, and the directory untouched.
# EMULATOR, when set, is the command that runs a cross-built program (Wine).

function(run_demo directory)
  execute_process(COMMAND ${EMULATOR} "${DEMO}"
    WORKING_DIRECTORY "${directory}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE printed
    ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT "${printed}${errors}" STREQUAL "")
    message(FATAL_ERROR
      "demo in ${directory} exited with '${status}' and printed '${printed}${errors}'")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")

set(fresh "${WORK_DIR}/fresh")
file(MAKE_DIRECTORY "${fresh}")
run_demo("${fresh}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E compare_files "${GOLDEN}" "${fresh}/FirstHMLLog.htm"
  RESULT_VARIABLE different)
if(different)
  find_program(DIFF diff)
  if(DIFF)
    execute_process(COMMAND "${DIFF}" -u "${GOLDEN}" "${fresh}/FirstHMLLog.htm"
      OUTPUT_VARIABLE shown)
  endif()
  message(FATAL_ERROR "FirstHMLLog.htm differs from the golden file:\n${shown}")
endif()

set(blocked "${WORK_DIR}/blocked")
file(MAKE_DIRECTORY "${blocked}/FirstHMLLog.htm")
run_demo("${blocked}")
if(NOT IS_DIRECTORY "${blocked}/FirstHMLLog.htm")
  message(FATAL_ERROR "the directory named FirstHMLLog.htm was replaced")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
