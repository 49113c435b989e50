# The Debian packages, made by CPack from the same build: "kolokord" (the program, its sounds,
# pictures and settings template, a launcher, a menu entry and an icon) and "kolokord-server"
# (the school's content server, its configuration and its systemd unit).
# Make them with:  cpack --config build/CPackConfig.cmake -B build/packages

set(KK_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(KK_PACKAGE_DOCS ${CMAKE_BINARY_DIR}/package-docs)

# The packaged programs are built hardened as Debian builds its own (dpkg-buildflags with
# hardening=+all): fortified string functions, stack protector, read-only relocations bound at
# start, position-independent executables. Only the code that goes into the packages (the tests
# keep their flags and their compiles), and not under the sanitizers, which bring their own checks
# and do not mix with the fortified functions.
if(NOT KK_SANITIZE)
    set(KK_PACKAGED_CODE kolokord kolokord_windows kolokord_logic kolokord_formats)
    if(TARGET kolokord-server)
        list(APPEND KK_PACKAGED_CODE kolokord-server kolokord_content_server)
    endif()
    include(CheckPIESupported)
    check_pie_supported()
    set(KK_HARDENING -fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security)
    # Control-flow protection exists on x86 only (as Debian adds it there only).
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
        list(APPEND KK_HARDENING -fcf-protection)
    endif()
    foreach(target ${KK_PACKAGED_CODE})
        target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
        target_compile_options(${target} PRIVATE ${KK_HARDENING})
    endforeach()
    foreach(program kolokord kolokord-server)
        if(TARGET ${program})
            set_target_properties(${program} PROPERTIES POSITION_INDEPENDENT_CODE ON)
            target_link_options(${program} PRIVATE -Wl,-z,relro -Wl,-z,now)
        endif()
    endforeach()
endif()

# Debian wants the changelog and the manual pages compressed, reproducibly (a native package:
# changelog.gz).
set(KK_COMPRESSED)
foreach(source changelog man/kolokord.1 man/kolokord-server.8)
    get_filename_component(name ${source} NAME)
    add_custom_command(
        OUTPUT ${KK_PACKAGE_DOCS}/${name}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${KK_PACKAGE_DOCS}
        COMMAND sh -c "gzip -9n < '${KK_PACKAGING}/${source}' > '${KK_PACKAGE_DOCS}/${name}.gz'"
        DEPENDS ${KK_PACKAGING}/${source}
        VERBATIM)
    list(APPEND KK_COMPRESSED ${KK_PACKAGE_DOCS}/${name}.gz)
endforeach()
add_custom_target(package_docs ALL DEPENDS ${KK_COMPRESSED})

# kk_strip_comments(FILE COMPONENT): a stripped program also loses the compiler's notes, as
# Debian's own strip step does.
function(kk_strip_comments file component)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\" COMMAND_ERROR_IS_FATAL ANY)
        endif()" COMPONENT ${component})
endfunction()

# The program.
install(TARGETS kolokord RUNTIME DESTINATION lib/kolokord COMPONENT program)
kk_strip_comments(lib/kolokord/kolokord program)
install(PROGRAMS ${KK_PACKAGING}/kolokord-launcher.sh DESTINATION bin RENAME kolokord COMPONENT program)
install(DIRECTORY ${KK_PROGRAM_TEMPLATE}/ DESTINATION share/kolokord/program-template COMPONENT program
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    PATTERN ".made" EXCLUDE)
install(FILES ${KK_PACKAGING}/kolokord.desktop DESTINATION share/applications COMPONENT program)
install(FILES ${KK_PACKAGING}/kolokord.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT program)
install(FILES ${KK_PACKAGING}/copyright ${KK_PACKAGE_DOCS}/changelog.gz
    DESTINATION share/doc/kolokord COMPONENT program)
install(FILES ${KK_PACKAGE_DOCS}/kolokord.1.gz DESTINATION share/man/man1 COMPONENT program)

# The content server.
if(TARGET kolokord-server)
    # The unit in the source tree names a hand installation in /usr/local; the package's binary
    # lies in /usr/bin.
    file(READ ${CMAKE_SOURCE_DIR}/content-server/kolokord-server.service KK_UNIT)
    string(REPLACE "/usr/local/bin/" "/usr/bin/" KK_UNIT "${KK_UNIT}")
    file(WRITE ${KK_PACKAGE_DOCS}/kolokord-server.service "${KK_UNIT}")

    install(TARGETS kolokord-server RUNTIME DESTINATION bin COMPONENT server)
    kk_strip_comments(bin/kolokord-server server)
    # /etc/kolokord-server.conf is written by postinst from this sample, with a random password,
    # and removed on purge: a conffile would ship one password to every school.
    install(FILES ${CMAKE_SOURCE_DIR}/content-server/kolokord-server.conf.sample
        DESTINATION share/kolokord-server RENAME kolokord-server.conf COMPONENT server)
    install(FILES ${KK_PACKAGE_DOCS}/kolokord-server.service DESTINATION /lib/systemd/system COMPONENT server)
    install(PROGRAMS ${CMAKE_SOURCE_DIR}/content-server/make_sample_content.sh
        DESTINATION share/kolokord-server COMPONENT server)
    install(FILES ${KK_PACKAGING}/copyright ${KK_PACKAGE_DOCS}/changelog.gz
        ${CMAKE_SOURCE_DIR}/content-server/README.md ${CMAKE_SOURCE_DIR}/content-server/nginx-site.conf
        DESTINATION share/doc/kolokord-server COMPONENT server)
    install(FILES ${KK_PACKAGE_DOCS}/kolokord-server.8.gz DESTINATION share/man/man8 COMPONENT server)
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
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, qt6-translations-l10n")
# FFmpeg is opened at run time, for sound files libsndfile cannot read (m4a, wma, ...).
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "libavformat59, libavcodec59, libavutil57, libswresample4")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME kolokord-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_SERVER_DESCRIPTION "content server for Колокорд school bell clients
Serves the bell schemes, the class timetable, the canteen menu and the room
list of a school to its Колокорд clients: the handshake that tells them where
the content is, and the content folder over HTTP with Basic authorization.")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser, libsodium23, libsqlite3-0")
# CPack takes each maintainer script under its own name.
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${KK_PACKAGING}/server/postinst
    ${KK_PACKAGING}/server/prerm
    ${KK_PACKAGING}/server/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
