# Writes the desktop entry at install time, so that it starts the launcher where it was really
# installed (cmake --install --prefix goes by this prefix, not by the one configured).
# Wants DELVORIX_BINDIR, DELVORIX_DATADIR (relative to the prefix or absolute) and
# DELVORIX_TEMPLATE.
foreach(dir BINDIR DATADIR)
  if(IS_ABSOLUTE "${DELVORIX_${dir}}")
    set(${dir} "${DELVORIX_${dir}}")
  else()
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${DELVORIX_${dir}}")
  endif()
endforeach()
# Quoted as the desktop entry format wants: inside double quotes " ` $ \ take a backslash, and
# the backslash itself is written twice for the string; % begins a field code unless doubled.
set(exec "${BINDIR}/delvorix")
string(REPLACE "\\" "\\\\\\\\" exec "${exec}")
foreach(special "\"" "`" "$")
  string(REPLACE "${special}" "\\\\${special}" exec "${exec}")
endforeach()
string(REPLACE "%" "%%" exec "${exec}")
set(DESKTOP_EXEC "\"${exec}\"")
set(entry "$ENV{DESTDIR}${DATADIR}/applications/delvorix.desktop")
message(STATUS "Installing: ${entry}")
# Not the template's mode, which follows whoever unpacked the source.
configure_file("${DELVORIX_TEMPLATE}" "${entry}" @ONLY NO_SOURCE_PERMISSIONS)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${DATADIR}/applications/delvorix.desktop")
