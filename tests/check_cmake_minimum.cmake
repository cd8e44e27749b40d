# Fails when the CMake code of the library part (what a project that adds
# tablelog with add_subdirectory or FetchContent runs) uses a command,
# keyword or variable that is newer than the minimum it declares, 3.16.
# The presets, tests, benchmarks and the runtime DLL helper may use more.
set(library_files
  CMakeLists.txt
  src/CMakeLists.txt
  cmake/TablelogInstall.cmake
  cmake/TablelogSanitizers.cmake
  cmake/TablelogWarnings.cmake
)
# Each newer feature as "version that brought it=regular expression".
set(newer
  "3.25=(^|[^A-Za-z_])block[ \t]*\\("
  "3.23=FILE_SET"
  "3.24=COMPILE_WARNING_AS_ERROR"
  "3.24=\\$<LINK_LIBRARY:"
  "3.24=\\$<LINK_GROUP:"
  "3.21=PROJECT_IS_TOP_LEVEL"
  "3.21=TARGET_RUNTIME_DLLS"
  "3.21=IMPORTED_RUNTIME_ARTIFACTS"
  "3.21=RUNTIME_DEPENDENCY_SET"
  "3.20=cmake_path[ \t]*\\("
  "3.19=string[ \t]*\\([ \t]*JSON"
  "3.19=REAL_PATH"
  "3.18=cmake_language[ \t]*\\("
  "3.18=file[ \t]*\\([ \t]*(ARCHIVE_|CONFIGURE)"
  "3.18=CheckLinkerFlag"
  "3.17=ZIP_LISTS"
  "3.17=CMAKE_CURRENT_FUNCTION"
)

file(READ "${SOURCE_DIR}/CMakeLists.txt" top)
if(NOT top MATCHES "cmake_minimum_required\\(VERSION 3\\.16\\.\\.\\.")
  message(FATAL_ERROR "CMakeLists.txt no longer declares 3.16 as its minimum")
endif()

set(found "")
foreach(file IN LISTS library_files)
  file(STRINGS "${SOURCE_DIR}/${file}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "#.*" "" code "${line}")
    foreach(entry IN LISTS newer)
      string(REGEX REPLACE "=.*" "" version "${entry}")
      string(REGEX REPLACE "^[^=]*=" "" pattern "${entry}")
      if(code MATCHES "${pattern}")
        string(APPEND found "\n  ${file}:${number}: CMake ${version}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "newer than CMake 3.16:${found}")
endif()
