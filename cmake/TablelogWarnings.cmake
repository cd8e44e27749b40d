# Switches the project's warning set on for one target, so that consumers of
# the library never inherit our flags.
function(tablelog_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
    if(TABLELOG_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(TABLELOG_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# Clang checks the lock annotations of src/ (GUARDED_BY and the rest, see
# src/detail/threads/thread_annotations.h): a guarded field touched without its
# lock is a warning, an error with TABLELOG_WERROR.
function(tablelog_check_thread_safety target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Wthread-safety)
  endif()
endfunction()
