# The Debian packages, made by CPack from the same build: "kolokord" (the program, its sounds,
# pictures and settings template, a launcher, a menu entry and an icon) and "kolokord-server"
# (the school's content server, its configuration and its systemd unit).
# Make them with:  cpack --config build/CPackConfig.cmake -B build/packages

set(KK_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(KK_PACKAGE_DOCS ${CMAKE_BINARY_DIR}/package-docs)

# Debian wants the changelog compressed, reproducibly (a native package: changelog.gz).
add_custom_command(
    OUTPUT ${KK_PACKAGE_DOCS}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KK_PACKAGE_DOCS}
    COMMAND sh -c "gzip -9n < '${KK_PACKAGING}/changelog' > '${KK_PACKAGE_DOCS}/changelog.gz'"
    DEPENDS ${KK_PACKAGING}/changelog
    VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${KK_PACKAGE_DOCS}/changelog.gz)

# The program.
install(TARGETS kolokord RUNTIME DESTINATION lib/kolokord COMPONENT program)
install(PROGRAMS ${KK_PACKAGING}/kolokord-launcher.sh DESTINATION bin RENAME kolokord COMPONENT program)
install(DIRECTORY ${KK_PROGRAM_TEMPLATE}/ DESTINATION share/kolokord/program-template COMPONENT program
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    PATTERN ".made" EXCLUDE)
install(FILES ${KK_PACKAGING}/kolokord.desktop DESTINATION share/applications COMPONENT program)
install(FILES ${KK_PACKAGING}/kolokord.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT program)
install(FILES ${KK_PACKAGING}/copyright ${KK_PACKAGE_DOCS}/changelog.gz
    DESTINATION share/doc/kolokord COMPONENT program)

# The content server.
if(TARGET kolokord-server)
    # The unit in the source tree names a hand installation in /usr/local; the package's binary
    # lies in /usr/bin.
    file(READ ${CMAKE_SOURCE_DIR}/content-server/kolokord-server.service KK_UNIT)
    string(REPLACE "/usr/local/bin/" "/usr/bin/" KK_UNIT "${KK_UNIT}")
    file(WRITE ${KK_PACKAGE_DOCS}/kolokord-server.service "${KK_UNIT}")
    file(WRITE ${KK_PACKAGE_DOCS}/conffiles "/etc/kolokord-server.conf\n")

    install(TARGETS kolokord-server RUNTIME DESTINATION bin COMPONENT server)
    install(FILES ${CMAKE_SOURCE_DIR}/content-server/kolokord-server.conf.sample
        DESTINATION /etc RENAME kolokord-server.conf COMPONENT server)
    install(FILES ${KK_PACKAGE_DOCS}/kolokord-server.service DESTINATION /lib/systemd/system COMPONENT server)
    install(PROGRAMS ${CMAKE_SOURCE_DIR}/content-server/make_sample_content.sh
        DESTINATION share/kolokord-server COMPONENT server)
    install(FILES ${KK_PACKAGING}/copyright ${KK_PACKAGE_DOCS}/changelog.gz
        DESTINATION share/doc/kolokord-server COMPONENT server)
    set(CPACK_COMPONENTS_ALL program server)
else()
    set(CPACK_COMPONENTS_ALL program)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kolokord)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Колокорд developers <kolokord@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kolokord.example.org/")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME kolokord)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION education)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION "school bell ringer and school-day display
Колокорд rings a school's bells from weekly bell schemes (spoken announcements
or bell sounds, music in breaks), shows the state of the day in a thin strip,
and in server mode takes its schemes, the timetable, the canteen menu and the
room list from the school's content server.")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins")
# FFmpeg is opened at run time, for sound files libsndfile cannot read (m4a, wma, ...).
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "libavformat59, libavcodec59, libavutil57, libswresample4")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME kolokord-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "content server for Колокорд school bell clients
Serves the bell schemes, the class timetable, the canteen menu and the room
list of a school to its Колокорд clients: the handshake that tells them where
the content is, and the content folder over HTTP with Basic authorization.")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
# CPack takes each maintainer script under its own name.
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${KK_PACKAGE_DOCS}/conffiles
    ${KK_PACKAGING}/server/postinst
    ${KK_PACKAGING}/server/prerm
    ${KK_PACKAGING}/server/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
