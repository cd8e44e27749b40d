# Install rules: the library, its headers under include/tablelog/, a CMake
# package (tablelog::tablelog, found with find_package(tablelog CONFIG)) and
# the pkg-config file tablelog.pc. The build tree is the same CMake package,
# found there without installing (-Dtablelog_DIR=<build tree>).
include(CMakePackageConfigHelpers)

set(TABLELOG_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/tablelog")

install(TARGETS tablelog
  EXPORT tablelogTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
)
# The public headers as they are in include/, and the generated export.h.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/"
  "${TABLELOG_GENERATED_INCLUDE_DIR}/"
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
)
install(EXPORT tablelogTargets
  NAMESPACE tablelog::
  DESTINATION ${TABLELOG_CMAKE_DIR}
)

export(EXPORT tablelogTargets
  NAMESPACE tablelog::
  FILE "${PROJECT_BINARY_DIR}/tablelogTargets.cmake"
)

# One config file for each place the package is found in, from one
# template: the build tree's beside its targets file, the install's kept
# apart until it is installed.
configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/tablelogConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/tablelogConfig.cmake"
  INSTALL_DESTINATION "${PROJECT_BINARY_DIR}"
  INSTALL_PREFIX "${PROJECT_BINARY_DIR}"
)
configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/tablelogConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/install-config/tablelogConfig.cmake"
  INSTALL_DESTINATION ${TABLELOG_CMAKE_DIR}
)
# Below 1.0 a minor release may change the interface.
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/tablelogConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion
)
install(FILES
  "${PROJECT_BINARY_DIR}/install-config/tablelogConfig.cmake"
  "${PROJECT_BINARY_DIR}/tablelogConfigVersion.cmake"
  DESTINATION ${TABLELOG_CMAKE_DIR}
)

# Included from the library's directory, where Threads was found.
# The .pc file finds its prefix from its own place, so an install moved with
# `cmake --install --prefix` still works. Static libraries pass the thread
# library on to the program; a shared one needs it only for itself.
set(TABLELOG_PC_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${TABLELOG_PC_DIR}")
  set(TABLELOG_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH TABLELOG_PC_UP "/root/${TABLELOG_PC_DIR}" "/root")
  string(REGEX REPLACE "/$" "" TABLELOG_PC_UP "${TABLELOG_PC_UP}")
  set(TABLELOG_PC_PREFIX "\${pcfiledir}/${TABLELOG_PC_UP}")
endif()
set(TABLELOG_PC_LIBS "-L\${libdir} -ltablelog")
# What `pkg-config --static` adds: the thread library that the CMake package
# finds as Threads. Where the C library holds the threads (glibc 2.34 on)
# CMake names no library, and -pthread says the same to any GCC or Clang.
set(TABLELOG_PC_LIBS_PRIVATE "${CMAKE_THREAD_LIBS_INIT}")
if(NOT TABLELOG_PC_LIBS_PRIVATE AND NOT WIN32)
  set(TABLELOG_PC_LIBS_PRIVATE "-pthread")
endif()
if(CMAKE_THREAD_LIBS_INIT AND NOT BUILD_SHARED_LIBS)
  string(APPEND TABLELOG_PC_LIBS " ${CMAKE_THREAD_LIBS_INIT}")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/tablelog.pc.in"
  "${PROJECT_BINARY_DIR}/tablelog.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/tablelog.pc" DESTINATION ${TABLELOG_PC_DIR})
