# What `cmake --install` puts where, and the Debian package made from the same
# rules (`cpack -G DEB` in the build folder). Only the program, its desktop
# entry and its icon are installed: the libraries are static and linked in.
include(GNUInstallDirs)

install(TARGETS korvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(UNIX AND NOT APPLE)
  set(_desktop ${PROJECT_SOURCE_DIR}/data/desktop)
  install(FILES ${_desktop}/korvel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_desktop}/korvel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${_desktop}/korvel.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
endif()

set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VENDOR "Korvel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for the data of a Vantor engine game server")
set(CPACK_PACKAGE_DESCRIPTION
  "Korvel edits the SQLite game database (item, monster, skill), the drop-rate files, the suit list and the script files of a game server built on the Vantor engine.")
set(CPACK_PACKAGE_CONTACT "Korvel developers <korvel@localhost>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY korvel)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Qt, SQLite and C++ libraries the program links, read from the binary by dpkg-shlibdeps;
# the Chinese font is needed to read the window at all, Qt's translations for
# its standard buttons and dialogs in Chinese (English without them).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-zenhei | fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
