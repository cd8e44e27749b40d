# Runs the libFuzzer program FUZZER for SECONDS seconds from the corpus in
# SEEDS, which it only reads, keeping new inputs in WORK/corpus and any
# finding in WORK. Prints the search's figures; fails on any finding.
file(MAKE_DIRECTORY "${WORK}/corpus")
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -timeout=20
    -print_final_stats=1 "-artifact_prefix=${WORK}/finding-"
    "${WORK}/corpus" "${SEEDS}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
)
file(WRITE "${WORK}/search.log" "${output}")
string(REGEX MATCH "Done [0-9]+ runs in [0-9]+ second\\(s\\)" done "${output}")
string(REGEX MATCHALL "stat::[a-z_]+: +[0-9]+" figures "${output}")
list(JOIN figures "\n" figures)
if(NOT status EQUAL 0)
  string(LENGTH "${output}" length)
  math(EXPR from "${length} - 6000")
  if(from LESS 0)
    set(from 0)
  endif()
  string(SUBSTRING "${output}" ${from} -1 tail)
  message(FATAL_ERROR "the fuzzer found something (status ${status}); "
    "the whole log is ${WORK}/search.log:\n...${tail}")
endif()
message("fuzz: ${done}\n${figures}")
