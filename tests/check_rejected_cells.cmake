# Builds, in the build tree BUILD_DIR, the object library
# tablelog_row_of_<type> for each type of ACCEPTED, which must compile, and
# of REJECTED, which must fail on a deleted function: a row takes numbers,
# never a bool or a character that would be written as 1 or as its code.
# The accepted ones show that a rejection is the cell's and not the file's.
function(build type result output)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${BUILD_DIR}"
      --config "${CONFIG}" --target tablelog_row_of_${type}
    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

foreach(type IN LISTS ACCEPTED)
  build(${type} status output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "a row of ${type} does not compile:\n${output}")
  endif()
endforeach()
foreach(type IN LISTS REJECTED)
  build(${type} status output)
  if(status EQUAL 0)
    message(FATAL_ERROR "a row of ${type} compiles")
  elseif(NOT output MATCHES "deleted")
    message(FATAL_ERROR "a row of ${type} fails otherwise:\n${output}")
  endif()
endforeach()
