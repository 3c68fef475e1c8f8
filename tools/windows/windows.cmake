# The Windows programs and their downloads, read by CMakeLists.txt when cross-building with
# cmake/mingw-w64-x86_64.cmake.

# The picture builder runs on this machine, built by its own compiler.
include(cmake/host_pictures.cmake)
add_dependencies(delvorix pictures)

# The icon: the man at 16, 32, 48 and 64 pixels, drawn by a native build's docpictures
# (DELVORIX_ICON_DRAWER) from these picture files, into one .ico.
set(DELVORIX_ICON_DRAWER "" CACHE FILEPATH "A native build's docpictures, which draws the icon")
set(ICON ${CMAKE_BINARY_DIR}/delvorix.ico)
if(NOT DELVORIX_ICON_DRAWER)
  message(FATAL_ERROR "DELVORIX_ICON_DRAWER must name a native build's docpictures")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${ICON}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/windows/icon.py ${DELVORIX_ICON_DRAWER}
    ${CMAKE_BINARY_DIR}/DELVORIX.OVL ${ICON}
  DEPENDS ${PICTURES} ${CMAKE_SOURCE_DIR}/tools/windows/icon.py
  COMMENT "Drawing the program's icon")

# Version, icon and manifest (UTF-8 code page, per-monitor DPI awareness, the Windows versions
# it was made for), linked into both programs.
set(RC ${CMAKE_BINARY_DIR}/windows/delvorix.rc)
string(REPLACE "." "," VERSION_COMMAS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
configure_file(tools/windows/delvorix.rc.in ${RC} @ONLY)
set_source_files_properties(${RC} PROPERTIES OBJECT_DEPENDS
  "${ICON};${CMAKE_SOURCE_DIR}/tools/windows/delvorix.manifest")

# delvorix.exe is a desktop program (no console window from Explorer) that writes to the
# console it was started from; delvorix-cli.exe is a console program, for scripts and pipes.
target_sources(delvorix PRIVATE ${RC} src/system/windows/console.cpp)
target_link_options(delvorix PRIVATE -mwindows)
add_executable(delvorix_cli src/main.cpp ${RC})
target_link_libraries(delvorix_cli PRIVATE delvorix_sdl delvorix_headless delvorix_autoplay)
target_compile_definitions(delvorix_cli PRIVATE DELVORIX_VERSION="${PROJECT_VERSION}"
  DELVORIX_COMMIT="${DELVORIX_COMMIT}")
set_target_properties(delvorix_cli PROPERTIES OUTPUT_NAME delvorix-cli)
add_dependencies(delvorix_cli pictures)
add_custom_target(sdl_dll ALL COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SDL2_DLL}
  ${CMAKE_BINARY_DIR}/SDL2.dll)

# The downloads: delvorix-VERSION-windows-x64.zip, which plays where it is unpacked, and
# delvorix-VERSION-setup.exe, which installs for this user alone.
set(STAGE ${CMAKE_BINARY_DIR}/stage/delvorix-${PROJECT_VERSION})
set(ZIP ${CMAKE_BINARY_DIR}/delvorix-${PROJECT_VERSION}-windows-x64.zip)
set(SETUP ${CMAKE_BINARY_DIR}/delvorix-${PROJECT_VERSION}-setup.exe)
set(LICENCE_FILE "")
if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
  set(LICENCE_FILE ${CMAKE_SOURCE_DIR}/LICENSE)
endif()
configure_file(tools/windows/installer.nsi.in ${CMAKE_BINARY_DIR}/windows/installer.nsi @ONLY)
add_custom_command(OUTPUT ${ZIP} ${SETUP}
  COMMAND ${CMAKE_COMMAND} -DSTAGE=${STAGE} -DZIP=${ZIP} -DSETUP=${SETUP}
    -DPROGRAM=$<TARGET_FILE:delvorix> -DCLI=$<TARGET_FILE:delvorix_cli> -DDLL=${SDL2_DLL}
    -DPICTURE_FOLDER=${CMAKE_BINARY_DIR} -DREADME=${CMAKE_SOURCE_DIR}/tools/windows/README.txt
    -DLICENCE=${LICENCE_FILE} -DSDL_LICENCE=${DELVORIX_WINDOWS_PREFIX}.src/libsdl2/LICENSE.txt
    -DNSI=${CMAKE_BINARY_DIR}/windows/installer.nsi -DSTRIP=${MINGW_TRIPLE}-strip
    -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/tools/windows/downloads.cmake
  DEPENDS delvorix delvorix_cli ${PICTURES} tools/windows/README.txt tools/windows/downloads.cmake
    ${CMAKE_BINARY_DIR}/windows/installer.nsi
  COMMENT "Packing the zip and the installer" VERBATIM)
add_custom_target(downloads DEPENDS ${ZIP} ${SETUP})

# The system module's Windows half on its own, run under Wine by tests/windows/wine_test.sh.
add_executable(system_check tests/windows/system_check.cpp)
target_link_libraries(system_check PRIVATE delvorix_system)
