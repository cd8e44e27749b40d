# Starts (ACTION=start) or ends (ACTION=stop) the Wine session that the
# Windows tests run in. Without it every test starts Wine's server and system
# processes afresh, and ctest waits for them to end after each test because
# they hold its output pipes: seconds per test instead of a fraction. Started
# here with no pipe of ctest's, they stay up until the session is stopped or
# has been idle for a minute.
# WINESERVER, WINEPREFIX and EMULATOR (the command that runs a Windows
# program) come from the caller.

set(ENV{WINEPREFIX} "${WINEPREFIX}")
set(ENV{WINEDEBUG} "-all")

if(ACTION STREQUAL "stop")
  execute_process(COMMAND "${WINESERVER}" -k)
  return()
endif()

# A server that an earlier Wine program left behind keeps running for a few
# seconds and would refuse a second one: wait for it to end first.
execute_process(COMMAND "${WINESERVER}" -w)
execute_process(COMMAND "${WINESERVER}" -p60
  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the Wine server did not start: '${status}'")
endif()
execute_process(COMMAND ${EMULATOR} wineboot.exe
  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Wine did not start: '${status}'")
endif()
