# Checks that the shared library LIBRARY exports exactly the API listed in
# EXPECTED: each exported function, demangled with CXXFILT, is named there
# without its parameters, once per overload, and each name there is
# exported. The symbols come
# from `nm -D --defined-only` (FORMAT elf) or from the export table that
# `objdump -p` prints (FORMAT pe); DUMP is that tool. A change of the public
# API changes EXPECTED with it; anything else exported is a leak of the
# library's insides.

if(FORMAT STREQUAL "elf")
  execute_process(COMMAND "${DUMP}" -D --defined-only "${LIBRARY}"
    RESULT_VARIABLE status OUTPUT_VARIABLE dump)
elseif(FORMAT STREQUAL "pe")
  execute_process(COMMAND "${DUMP}" -p "${LIBRARY}"
    RESULT_VARIABLE status OUTPUT_VARIABLE dump)
else()
  message(FATAL_ERROR "unknown FORMAT '${FORMAT}'")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${DUMP} failed on ${LIBRARY}")
endif()

string(REPLACE "\n" ";" lines "${dump}")
set(mangled "")
set(in_table FALSE)
foreach(line IN LISTS lines)
  if(FORMAT STREQUAL "elf")
    # 0000000000004512 T _ZN8tablelog7HtmlLogC1Ev
    if(line MATCHES "^[0-9a-fA-F]* +[A-Za-z] +([^ ]+)$")
      list(APPEND mangled "${CMAKE_MATCH_1}")
    endif()
  elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_table TRUE)
  elseif(in_table AND line MATCHES "^\t\\[ *[0-9]+\\] ([^ ]+)$")
    list(APPEND mangled "${CMAKE_MATCH_1}")
  elseif(in_table)
    set(in_table FALSE)
  endif()
endforeach()
if(NOT mangled)
  message(FATAL_ERROR "no exported symbol found in ${LIBRARY}:\n${dump}")
endif()

execute_process(COMMAND "${CXXFILT}" ${mangled}
  RESULT_VARIABLE status OUTPUT_VARIABLE demangled)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CXXFILT} failed")
endif()
string(REPLACE "\n" ";" demangled "${demangled}")
# One entry per function: the constructor and destructor variants demangle
# alike.
list(REMOVE_DUPLICATES demangled)
set(exported "")
foreach(name IN LISTS demangled)
  # Parameter lists differ between platforms (FILE is _IO_FILE or _iobuf,
  # std::size_t unsigned long or unsigned long long); the names do not, and
  # an overload repeats its name.
  string(REGEX REPLACE "(\\[abi:[^]]*\\])?\\(.*$" "" name "${name}")
  if(name)
    list(APPEND exported "${name}")
  endif()
endforeach()
list(SORT exported)

file(STRINGS "${EXPECTED}" expected REGEX "^[^#]")
# Each exported name takes one line of EXPECTED; what is left on either side
# differs.
set(missing ${expected})
set(extra "")
foreach(name IN LISTS exported)
  list(FIND missing "${name}" at)
  if(at EQUAL -1)
    list(APPEND extra "${name}")
  else()
    list(REMOVE_AT missing ${at})
  endif()
endforeach()
if(extra OR missing)
  list(JOIN extra "\n  " extra)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "${LIBRARY} exports more or less than its API.\n"
    "Exported but not in ${EXPECTED}:\n  ${extra}\n"
    "In ${EXPECTED} but not exported:\n  ${missing}")
endif()
