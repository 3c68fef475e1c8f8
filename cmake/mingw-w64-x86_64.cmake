# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread model, whose C++
# library has std::thread and std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
# The libraries built for Windows (tools/windows/deps.sh) live in one prefix; headers and
# libraries are looked up there and in the compiler's own tree, never in this machine's.
set(DELVORIX_WINDOWS_PREFIX "" CACHE PATH "Where tools/windows/deps.sh installed zlib, libpng and SDL2")
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} ${DELVORIX_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(DELVORIX_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${DELVORIX_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
# The C and C++ runtimes go into the program: beside it only SDL2.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
