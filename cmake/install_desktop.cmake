# Run by `cmake --install` after the files: writes the desktop entry with the program's path
# under the prefix chosen at install time, then refreshes the databases that the desktop reads.
# Expects VEXA_DESKTOP_TEMPLATE, VEXA_STAGE, VEXA_BINDIR and VEXA_DATADIR.
function(vexa_under_prefix relative out)
  if(IS_ABSOLUTE "${relative}")
    set(${out} "${relative}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${relative}" PARENT_SCOPE)
  endif()
endfunction()

vexa_under_prefix("${VEXA_BINDIR}" bindir)
vexa_under_prefix("${VEXA_DATADIR}" datadir)

# An Exec key quotes an argument that holds a reserved character; inside the quotes '"', '`', '$'
# and '\' take a backslash, and the entry's own string escapes then double every backslash.
set(exec "${bindir}/vexaplay")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[ \t\"'\\\\<>~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
set(VEXAPLAY_EXEC "${exec}")
file(READ "${VEXA_DESKTOP_TEMPLATE}" template)
file(CONFIGURE OUTPUT "${VEXA_STAGE}/vexaplay.desktop" CONTENT "${template}" @ONLY)
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE FILES "${VEXA_STAGE}/vexaplay.desktop")

# A staged install (DESTDIR) leaves the databases to the system it is made for.
if("$ENV{DESTDIR}" STREQUAL "")
  include("${CMAKE_CURRENT_LIST_DIR}/desktop_databases.cmake")
  vexa_refresh_desktop_databases("${datadir}")
endif()
