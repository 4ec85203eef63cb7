# cmake --install build --prefix PREFIX: the two programs and orv-rawdecode (beside them),
# the desktop entry, the icon in the hicolor theme, the MIME types the shared database lacks and
# the man page.
include(GNUInstallDirs)

install(TARGETS orv-system orvctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The fuzzing build has no orv-rawdecode.
if(TARGET orv-rawdecode)
  install(TARGETS orv-rawdecode RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/resources/orv-system.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/orv-system-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME orv-system.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/orv-system.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The desktop entry names the installed program by its full path, known only
# when installing (--prefix); orvctl writes it with the quoting the entry needs.
install(CODE "set(ORV_ORVCTL \"$<TARGET_FILE:orvctl>\")
  set(ORV_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(ORV_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  get_filename_component(_orv_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  set(_orv_root "$ENV{DESTDIR}${_orv_prefix}")
  set(_orv_entry "${_orv_root}/${ORV_DATADIR}/applications/orv-system.desktop")
  set(_orv_mime "${_orv_root}/${ORV_DATADIR}/mime/packages/orv-system.xml")
  file(MAKE_DIRECTORY "${_orv_root}/${ORV_DATADIR}/applications" "${_orv_root}/${ORV_DATADIR}/mime/packages")
  message(STATUS "Installing: ${_orv_entry}")
  execute_process(COMMAND "${ORV_ORVCTL}" desktop-entry "${_orv_prefix}/${ORV_BINDIR}/orv-system"
                  OUTPUT_FILE "${_orv_entry}" RESULT_VARIABLE _orv_rc)
  if(NOT _orv_rc EQUAL 0)
    message(FATAL_ERROR "orvctl desktop-entry failed: ${_orv_rc}")
  endif()
  message(STATUS "Installing: ${_orv_mime}")
  execute_process(COMMAND "${ORV_ORVCTL}" mime-package OUTPUT_FILE "${_orv_mime}" RESULT_VARIABLE _orv_rc)
  if(NOT _orv_rc EQUAL 0)
    message(FATAL_ERROR "orvctl mime-package failed: ${_orv_rc}")
  endif()
  # Straight into a live prefix the MIME database is brought up to date at
  # once; a staged install (DESTDIR) leaves that to the package's triggers.
  find_program(_orv_update_mime update-mime-database)
  if(_orv_update_mime AND "$ENV{DESTDIR}" STREQUAL "")
    execute_process(COMMAND "${_orv_update_mime}" "${_orv_root}/${ORV_DATADIR}/mime")
  endif()
]])
