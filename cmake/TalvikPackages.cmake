# The Debian packages talvik-client and talvik-server, one component each of this build
# (scripts/package.sh builds them). An installed client keeps its members' files in their XDG
# folders and reads the shipped ones from share/talvik (src/platform/core/FileLocations.h).
set(linux_dist ${PROJECT_SOURCE_DIR}/dist/linux)
set(package_files ${CMAKE_BINARY_DIR}/package-files)
set(app_id org.talvik.OrvanaSystem)

# Built only on request (scripts/package.sh names the targets), so a build for the tests needs
# neither rsvg-convert nor the time.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The icon in the hicolor sizes, drawn from the one SVG.
find_program(RSVG_CONVERT rsvg-convert)
set(generated)
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${package_files}/icons/${size}x${size}/${app_id}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${package_files}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${linux_dist}/${app_id}.svg
    DEPENDS ${linux_dist}/${app_id}.svg
    VERBATIM)
  list(APPEND generated ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT client)
endforeach()

# Man pages and the changelog compressed as Debian wants them: best, and without a time stamp.
function(talvik_gzip source)
  get_filename_component(name ${source} NAME)
  set(out ${package_files}/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${out}
    DEPENDS ${source}
    VERBATIM)
  set(generated ${generated} ${out} PARENT_SCOPE)
endfunction()
foreach(file OrvanaSystem.1 declseek-index.1 talvik-server.8 changelog)
  talvik_gzip(${linux_dist}/${file})
endforeach()
add_custom_target(talvik_package_files DEPENDS ${generated})

# talvik-client
install(TARGETS OrvanaSystem declseek-index RUNTIME DESTINATION bin COMPONENT client)
install(TARGETS DeclSeek LIBRARY DESTINATION lib/talvik COMPONENT client)
install(FILES ${PROJECT_SOURCE_DIR}/dist/Config.dat ${PROJECT_SOURCE_DIR}/dist/QuestionData.udl
  ${linux_dist}/Uses.udl DESTINATION share/talvik COMPONENT client)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/dist/DeclSeekUnits DESTINATION share/talvik
  COMPONENT client)
install(FILES ${linux_dist}/${app_id}.desktop DESTINATION share/applications COMPONENT client)
install(FILES ${linux_dist}/${app_id}.metainfo.xml DESTINATION share/metainfo COMPONENT client)
install(FILES ${linux_dist}/${app_id}.svg DESTINATION share/icons/hicolor/scalable/apps
  COMPONENT client)
install(FILES ${package_files}/OrvanaSystem.1.gz ${package_files}/declseek-index.1.gz
  DESTINATION share/man/man1 COMPONENT client)

# talvik-server
install(TARGETS talvik-server RUNTIME DESTINATION bin COMPONENT server)
install(FILES ${linux_dist}/talvik-server.service DESTINATION lib/systemd/system COMPONENT server)
install(FILES ${linux_dist}/talvik-server.default DESTINATION /etc/default RENAME talvik-server
  COMPONENT server)
install(FILES ${package_files}/talvik-server.8.gz DESTINATION share/man/man8 COMPONENT server)

foreach(component client server)
  install(FILES ${linux_dist}/copyright ${package_files}/changelog.gz
    DESTINATION share/doc/talvik-${component} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL client server)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Talvik developers <packages@talvik.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE talvik)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME talvik-client)
# Plug-ins the library scan cannot see: the database driver and the X11 platform.
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins")
# The Pascal sources the unit finder indexes, Qt's own Chinese texts, a font for the Chinese
# interface.
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS
  "fpc-source, qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_CLIENT_PACKAGE_SUGGESTS "lazarus-src, talvik-server")
set(CPACK_DEBIAN_CLIENT_DESCRIPTION [=[desktop client of a programming Q&A community
Talvik is a question-and-answer community for programmers. Its client logs
a member in to the community's server, keeps a local copy of the question
index, browses and searches it, posts and answers questions, shares web
addresses and shows the server's notices.

The unit finder tells in which unit of the Free Pascal or Lazarus sources a
class, record, function or procedure is declared; the package indexes the
sources of fpc-source and lazarus-src when they are installed.]=])
file(GLOB client_scripts ${linux_dist}/client/*)
set(CPACK_DEBIAN_CLIENT_PACKAGE_CONTROL_EXTRA ${client_scripts})

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME talvik-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, libqt6sql6-sqlite")
set(CPACK_DEBIAN_SERVER_DESCRIPTION [=[community server of a programming Q&A community
Talvik is a question-and-answer community for programmers. This server
speaks the message protocol and the file transfer of the Talvik client,
publishes the community's question database and serves its web pages.

It runs as the systemd service talvik-server, under its own system user,
with its data in /var/lib/talvik-server.]=])
file(GLOB server_scripts ${linux_dist}/server/*)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${server_scripts})

include(CPack)
