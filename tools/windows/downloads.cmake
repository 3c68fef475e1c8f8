# Packs the zip and the installer from the built programs (cmake -P, from windows.cmake).
cmake_minimum_required(VERSION 3.25)  # the policies of today, as the project has them
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY ${PROGRAM} ${CLI} ${DLL} ${PICTURE_FOLDER}/DELVORIX.OVL ${PICTURE_FOLDER}/DELVORIX.OV1
  DESTINATION ${STAGE})
get_filename_component(program ${PROGRAM} NAME)
get_filename_component(cli ${CLI} NAME)
execute_process(COMMAND ${STRIP} ${STAGE}/${program} ${STAGE}/${cli} COMMAND_ERROR_IS_FATAL ANY)
# Text files with Windows' line ends, for Notepad.
file(READ ${README} text)
string(REPLACE "\n" "\r\n" text "${text}")
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
file(WRITE ${STAGE}/README.txt "${text}")
function(windows_text from to)
  if(from AND EXISTS "${from}")
    file(READ "${from}" text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${STAGE}/${to} "${text}")
  endif()
endfunction()
windows_text("${LICENCE}" LICENSE.txt)
windows_text("${SDL_LICENCE}" SDL2-LICENSE.txt)
# The same bytes from the same sources: fixed dates, a fixed order.
file(GLOB files RELATIVE ${STAGE}/.. ${STAGE}/*)
list(SORT files)
execute_process(COMMAND touch -d 2026-12-21T08:00:00Z ${files} WORKING_DIRECTORY ${STAGE}/..
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${ZIP})
execute_process(COMMAND zip -q -X -9 ${ZIP} ${files} WORKING_DIRECTORY ${STAGE}/..
  COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${SETUP})
execute_process(COMMAND makensis -V2 -DSTAGE=${STAGE} -DOUT=${SETUP} ${NSI} COMMAND_ERROR_IS_FATAL ANY)
