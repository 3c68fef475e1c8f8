# The picture files, made by the picture builder built for this machine with its own compiler:
# for the builds whose programs cannot run here (the page, Windows). Defines PICTURES and the
# target `pictures`.
find_program(HOST_CXX NAMES c++ g++ clang++ REQUIRED)
file(GLOB MKPICTURES_SOURCES CONFIGURE_DEPENDS tools/mkpictures/*.cpp tools/mkpictures/*.h)
file(GLOB_RECURSE ART_SOURCES CONFIGURE_DEPENDS art/*)
set(MKPICTURES_HOST ${CMAKE_BINARY_DIR}/mkpictures-host)
set(PICTURES ${CMAKE_BINARY_DIR}/DELVORIX.OVL ${CMAKE_BINARY_DIR}/DELVORIX.OV1)
add_custom_command(OUTPUT ${MKPICTURES_HOST}
  COMMAND ${HOST_CXX} -std=c++20 -O2 -Wall -Wextra $<$<BOOL:${DELVORIX_WERROR}>:-Werror> -o ${MKPICTURES_HOST}
    ${CMAKE_SOURCE_DIR}/tools/mkpictures/main.cpp ${CMAKE_SOURCE_DIR}/tools/mkpictures/art.cpp
    ${CMAKE_SOURCE_DIR}/tools/mkpictures/pcx.cpp
  DEPENDS ${MKPICTURES_SOURCES} src/pc/palette.h
  COMMENT "Building the picture builder for this machine")
add_custom_command(OUTPUT ${PICTURES}
  COMMAND ${MKPICTURES_HOST} ${CMAKE_SOURCE_DIR}/art ${CMAKE_BINARY_DIR}
  DEPENDS ${MKPICTURES_HOST} ${ART_SOURCES}
  COMMENT "Building the picture files from art/")
add_custom_target(pictures ALL DEPENDS ${PICTURES})
