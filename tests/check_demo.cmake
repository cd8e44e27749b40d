# Runs the demonstration program in a fresh, empty directory and checks what
# it leaves: the sample document byte for byte, no output, exit status 0.
# A second run in a directory where the document's name is taken by a
# directory must end quietly with status 0 as well.
# EMULATOR, when set, is the command that runs a cross-built program (Wine).

function(run_demo directory)
  file(REMOVE_RECURSE "${directory}")
  file(MAKE_DIRECTORY "${directory}")
  execute_process(COMMAND ${EMULATOR} "${DEMO}"
    WORKING_DIRECTORY "${directory}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE printed
    ERROR_VARIABLE errors)
  set(status "${status}" PARENT_SCOPE)
  set(printed "${printed}${errors}" PARENT_SCOPE)
endfunction()

run_demo("${WORK_DIR}/fresh")
if(NOT status EQUAL 0 OR NOT printed STREQUAL "")
  message(FATAL_ERROR "demo exited with '${status}' and printed '${printed}'")
endif()
set(document "${WORK_DIR}/fresh/FirstHMLLog.htm")
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${GOLDEN}" "${document}"
  RESULT_VARIABLE different)
if(different)
  find_program(DIFF diff)
  if(DIFF)
    execute_process(COMMAND "${DIFF}" -u "${GOLDEN}" "${document}"
      OUTPUT_VARIABLE shown)
  endif()
  message(FATAL_ERROR "FirstHMLLog.htm differs from the golden file:\n${shown}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}/blocked")
file(MAKE_DIRECTORY "${WORK_DIR}/blocked/FirstHMLLog.htm")
execute_process(COMMAND ${EMULATOR} "${DEMO}"
  WORKING_DIRECTORY "${WORK_DIR}/blocked"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE printed)
if(NOT status EQUAL 0 OR NOT printed STREQUAL ""
   OR NOT IS_DIRECTORY "${WORK_DIR}/blocked/FirstHMLLog.htm")
  message(FATAL_ERROR "blocked demo exited with '${status}' and printed '${printed}'")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
