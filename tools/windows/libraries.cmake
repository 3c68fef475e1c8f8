# The libraries for the Windows build, from the prefix tools/windows/deps.sh filled, under the
# names the rest of the build links: PkgConfig::SDL2 and PkgConfig::PNG.
if(NOT DELVORIX_WINDOWS_PREFIX OR NOT EXISTS ${DELVORIX_WINDOWS_PREFIX}/bin/SDL2.dll)
  message(FATAL_ERROR "DELVORIX_WINDOWS_PREFIX must name the folder tools/windows/deps.sh built")
endif()
set(P ${DELVORIX_WINDOWS_PREFIX})
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
# main is the program's own: SDL's WinMain is not wanted (SDL_MAIN_HANDLED); the manifest's
# UTF-8 code page gives main its arguments in UTF-8.
target_include_directories(PkgConfig::SDL2 INTERFACE ${P}/include/SDL2)
target_compile_definitions(PkgConfig::SDL2 INTERFACE SDL_MAIN_HANDLED)
target_link_libraries(PkgConfig::SDL2 INTERFACE ${P}/lib/libSDL2.dll.a)
add_library(PkgConfig::PNG INTERFACE IMPORTED)
target_include_directories(PkgConfig::PNG INTERFACE ${P}/include)
target_link_libraries(PkgConfig::PNG INTERFACE ${P}/lib/libpng16.a ${P}/lib/libz.a)
set(SDL2_DLL ${P}/bin/SDL2.dll)

# Every file of the program reads the system module's POSIX side first; its headers stand in
# for the POSIX ones Windows lacks.
add_compile_options("SHELL:-include ${CMAKE_SOURCE_DIR}/src/system/windows/posix.h")
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/src/system/windows/include)
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
# Every file opens in binary mode, fopen's included: no \n made \r\n, no stop at Ctrl+Z.
set(BINMODE /usr/${MINGW_TRIPLE}/lib/binmode.o)
add_link_options(${BINMODE})
