# For the demonstration and the tests, which this repository's own builds
# make with CMake 3.25: the library part needs only 3.16.
# Programs that link tablelog as a DLL find it beside them.
function(tablelog_copy_runtime_dlls target)
  get_target_property(type tablelog TYPE)
  if(WIN32 AND type STREQUAL "SHARED_LIBRARY")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different
        $<TARGET_RUNTIME_DLLS:${target}> $<TARGET_FILE_DIR:${target}>
      COMMAND_EXPAND_LISTS
    )
  endif()
endfunction()
