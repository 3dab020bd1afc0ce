# The Debian package: habiro_<version>_amd64.deb, made by CPack (scripts/package).
#
# The program folder is /usr/lib/habiro: the programs, libLumasolv.so, Data/ and the
# shipped defaults, found by the programs as the folder of their executable, exactly as
# in build/AppDir. What the program writes goes to the user's folders, never there.
# The desktop entry, the icon and the .habi file type go where the desktop looks for
# them; the system's triggers of desktop-file-utils and shared-mime-info take them up.
set(HABIRO_PROGRAM_FOLDER lib/habiro)

# The programs and the light-map library find the shared libraries of ours that lie
# beside them (libLumasolvInterface.so) through their own folder, as in build/AppDir.
foreach(program Habiro_V3 Updater Uninstall)
  if(TARGET ${program})
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${program} RUNTIME DESTINATION ${HABIRO_PROGRAM_FOLDER})
  endif()
endforeach()
foreach(library LumasolvInterface Lumasolv)
  if(TARGET ${library})
    set_target_properties(${library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${library} LIBRARY DESTINATION ${HABIRO_PROGRAM_FOLDER})
  endif()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${HABIRO_PROGRAM_FOLDER}
  PATTERN system.ini EXCLUDE)
install(FILES ${HABIRO_APPDIR}/version.xml DESTINATION ${HABIRO_PROGRAM_FOLDER})

# The installed system.ini names the package on its sixth line: the product code the
# uninstaller hands to the package tool's removal.
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/system.ini habiro_ini_lines)
list(SUBLIST habiro_ini_lines 0 5 habiro_ini_lines)
list(APPEND habiro_ini_lines habiro)
list(JOIN habiro_ini_lines "\n" habiro_ini_text)
file(WRITE ${CMAKE_BINARY_DIR}/package/system.ini "${habiro_ini_text}\n")
install(FILES ${CMAKE_BINARY_DIR}/package/system.ini DESTINATION ${HABIRO_PROGRAM_FOLDER})

# "habiro" on the command line starts the program.
file(CREATE_LINK ../${HABIRO_PROGRAM_FOLDER}/Habiro_V3 ${CMAKE_BINARY_DIR}/package/habiro SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/package/habiro DESTINATION bin)

set(habiro_package ${PROJECT_SOURCE_DIR}/maintenance/package)
install(FILES ${habiro_package}/habiro.desktop DESTINATION share/applications)
install(FILES ${habiro_package}/habiro.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${habiro_package}/habiro-mime.xml DESTINATION share/mime/packages RENAME habiro.xml)

# What Debian asks of every package: the licences in machine-readable form, the
# changelog and a manual page for the command, both compressed as dpkg expects them
# (gzip -9n: the same bytes at every build).
install(FILES ${habiro_package}/copyright DESTINATION share/doc/habiro)
configure_file(${habiro_package}/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
configure_file(${habiro_package}/habiro.1 ${CMAKE_BINARY_DIR}/package/habiro.1 @ONLY)
foreach(page changelog habiro.1)
  execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/package/${page}
    OUTPUT_FILE ${CMAKE_BINARY_DIR}/package/${page}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION share/doc/habiro)
install(FILES ${CMAKE_BINARY_DIR}/package/habiro.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME habiro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Habiro")
set(CPACK_PACKAGE_CONTACT "Habiro developers <developers@habiro.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D home-interior design suite")
set(CPACK_PACKAGE_DESCRIPTION
  "Draw the walls of a flat, furnish and light the rooms, walk through the\ndesign in 3D, save construction drawings and render photo-realistic stills.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
# The libraries the programs link, as dpkg-shlibdeps finds them, and what they start or
# load by name: the Qt platform plug-ins, the CJK font, the ray tracer and the
# privilege front of the package tool the Updater and Uninstall run.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wqy-zenhei, povray, pkexec, apt")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# CPack writes a postinst and a postrm that only call ldconfig, for any library under
# /usr/lib; ours are private to the programs, so those scripts go again.
set(CPACK_POST_BUILD_SCRIPTS ${habiro_package}/without-ldconfig.cmake)
include(CPack)
