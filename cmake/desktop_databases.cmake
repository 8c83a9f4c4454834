# Refreshes what the desktop reads from a data folder (such as PREFIX/share): the MIME database,
# the desktop entries' MIME cache and the icon theme's cache. With EXISTING_ONLY, only those
# that are there already, as after an uninstall. An icon theme without a cache is read folder by
# folder, so its cache is only ever refreshed, never made.
function(vexa_refresh_desktop_databases datadir)
  cmake_parse_arguments(PARSE_ARGV 1 arg "EXISTING_ONLY" "" "")
  find_program(VEXA_UPDATE_MIME update-mime-database)
  find_program(VEXA_UPDATE_DESKTOP update-desktop-database)
  find_program(VEXA_UPDATE_ICONS gtk-update-icon-cache)
  if(VEXA_UPDATE_MIME AND IS_DIRECTORY "${datadir}/mime/packages" AND
     (NOT arg_EXISTING_ONLY OR EXISTS "${datadir}/mime/mime.cache"))
    message(STATUS "Updating the MIME database in ${datadir}/mime")
    execute_process(COMMAND "${VEXA_UPDATE_MIME}" "${datadir}/mime")
  endif()
  if(VEXA_UPDATE_DESKTOP AND IS_DIRECTORY "${datadir}/applications" AND
     (NOT arg_EXISTING_ONLY OR EXISTS "${datadir}/applications/mimeinfo.cache"))
    message(STATUS "Updating the desktop database in ${datadir}/applications")
    execute_process(COMMAND "${VEXA_UPDATE_DESKTOP}" "${datadir}/applications")
  endif()
  if(VEXA_UPDATE_ICONS AND EXISTS "${datadir}/icons/hicolor/icon-theme.cache")
    message(STATUS "Updating the icon cache in ${datadir}/icons/hicolor")
    execute_process(COMMAND "${VEXA_UPDATE_ICONS}" -q "${datadir}/icons/hicolor")
  endif()
endfunction()
