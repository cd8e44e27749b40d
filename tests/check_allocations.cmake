# Checks that the library LIBRARY allocates only with the non-throwing
# operator new, the functions the allocation tests replace: it may refer to
# no C allocation function and to no throwing operator new. LIBRARY is the
# static archive or the shared library.
execute_process(COMMAND "${NM}" -u "${LIBRARY}"
  RESULT_VARIABLE status OUTPUT_VARIABLE symbols)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(found "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  # A shared library names each symbol with its version: U malloc@GLIBC_2.2.5.
  # The operator new of an over-aligned type is not replaced either.
  if(line MATCHES "^U (malloc|calloc|realloc|reallocarray|strdup|strndup|posix_memalign|aligned_alloc|_Znwm|_Znam|_Znwj|_Znaj|_Zn[wa][mj]St11align_val_t(RKSt9nothrow_t)?)(@.*)?$")
    list(APPEND found "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "the library allocates outside the tested functions: ${found}")
endif()
if(NOT symbols MATCHES "_ZnwmRKSt9nothrow_t|_ZnwjRKSt9nothrow_t")
  message(FATAL_ERROR "no operator new found in ${LIBRARY}; is it the right file?")
endif()
