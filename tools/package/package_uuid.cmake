# Emscripten 3.1's file packager names the picture files' package with a random UUID, so that
# no two links give the same delvorix.js. Only a preload cache (not used) reads it: it is made
# from the package's own bytes here instead, as later versions of the packager do.
# Wants JS (delvorix.js) and DATA (delvorix.data).
file(SHA256 "${DATA}" hash)
string(REGEX REPLACE "^(........)(....)(....)(....)(............).*$" "\\1-\\2-\\3-\\4-\\5" uuid "${hash}")
file(READ "${JS}" js)
string(REGEX REPLACE "\"package_uuid\":\"[0-9a-f-]*\"" "\"package_uuid\":\"${uuid}\"" fixed "${js}")
if(NOT fixed STREQUAL js)
  file(WRITE "${JS}" "${fixed}")
endif()
