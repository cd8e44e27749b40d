# Cross-compiles for 64-bit Windows with Debian's mingw-w64 toolchain (the
# POSIX-threads variant, whose libstdc++ has std::thread) and runs the
# resulting programs under Wine, so that ctest and test discovery work as in a
# native build.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TABLELOG_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TABLELOG_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TABLELOG_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TABLELOG_MINGW_TRIPLE}-windres)

# The packages, libraries and headers of the target are looked up below these
# roots only. Every prefix of CMAKE_PREFIX_PATH is one more root: what a
# cross build installs there (`cmake --install build/windows --prefix P`) is
# built for the target too, and a consumer configured with this file and
# -DCMAKE_PREFIX_PATH=P finds it as a native build would.
set(CMAKE_FIND_ROOT_PATH /usr/${TABLELOG_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static executables carry libstdc++, libgcc and winpthread inside, so Wine
# (or a Windows machine) needs no DLL search path to start them. It also keeps
# a replaced operator new in force for the whole program: a DLL's calls would
# not reach it. A tablelog DLL carries its own copies the same way, so the
# only DLL a program needs beside it is tablelog's.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)

# Wine with its own prefix inside the build directory: a fresh machine (or
# root in CI) gets one without touching the home directory.
set(TABLELOG_WINE /usr/lib/wine/wine64 CACHE FILEPATH "Wine loader that runs the Windows programs")
set(TABLELOG_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix for the Windows programs")
set(CMAKE_CROSSCOMPILING_EMULATOR
  env WINEDEBUG=-all WINEARCH=win64 WINEPREFIX=${TABLELOG_WINEPREFIX} ${TABLELOG_WINE})
set(TABLELOG_WINESERVER /usr/lib/wine/wineserver CACHE FILEPATH "Wine server of that loader")
