# Writes the service worker OUT from TEMPLATE with its version: a digest of the files it keeps
# (FILES, a ;-list), so that any change to them makes a new worker, and the same build the same.
string(REPLACE "|" ";" FILES "${FILES}")
set(digests "")
foreach(file ${FILES})
  file(SHA256 ${file} digest)
  string(APPEND digests "${digest}\n")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 VERSION)
configure_file(${TEMPLATE} ${OUT} @ONLY)
