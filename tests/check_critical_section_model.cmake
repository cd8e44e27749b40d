# Checks the model of the critical section's hand-over, MODEL, with Spin
# (SPIN) in WORK_DIR, where Spin writes and compiles its verifier: every
# interleaving must keep the section to one thread and leave no thread
# waiting for good.
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${SPIN}" -run "${MODEL}"
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT status EQUAL 0 OR NOT report MATCHES "errors: 0\n")
  message(FATAL_ERROR "Spin found the model wrong:\n${report}")
endif()
