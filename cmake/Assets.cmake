# What an installation holds, made at build time into ${KK_PROGRAM_TEMPLATE}:
# the settings template data.000, the sounds, the tray icon and an example scheme list.
find_program(SQLITE3 sqlite3 REQUIRED)
set(KK_PROGRAM_TEMPLATE ${CMAKE_BINARY_DIR}/program-template)

add_custom_command(
    OUTPUT ${KK_PROGRAM_TEMPLATE}/data.000
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KK_PROGRAM_TEMPLATE}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${KK_PROGRAM_TEMPLATE}/data.000.tmp
    COMMAND ${SQLITE3} -bail ${KK_PROGRAM_TEMPLATE}/data.000.tmp < ${CMAKE_SOURCE_DIR}/assets/settings.sql
    COMMAND ${CMAKE_COMMAND} -E rename ${KK_PROGRAM_TEMPLATE}/data.000.tmp ${KK_PROGRAM_TEMPLATE}/data.000
    DEPENDS ${CMAKE_SOURCE_DIR}/assets/settings.sql
    COMMENT "Settings template data.000"
    VERBATIM)

add_custom_command(
    OUTPUT ${KK_PROGRAM_TEMPLATE}/sound/.made
    COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/make_sounds.sh ${KK_PROGRAM_TEMPLATE}/sound
    COMMAND ${CMAKE_COMMAND} -E touch ${KK_PROGRAM_TEMPLATE}/sound/.made
    DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make_sounds.sh
    COMMENT "Announcements and bell sounds"
    VERBATIM)

file(GLOB KK_EXAMPLE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/local/*)
add_custom_command(
    OUTPUT ${KK_PROGRAM_TEMPLATE}/local/.made
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KK_PROGRAM_TEMPLATE}/local
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/assets/local ${KK_PROGRAM_TEMPLATE}/local
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/assets/logo.ico ${KK_PROGRAM_TEMPLATE}/logo.ico
    COMMAND ${CMAKE_COMMAND} -E touch ${KK_PROGRAM_TEMPLATE}/local/.made
    DEPENDS ${KK_EXAMPLE_FILES} ${CMAKE_SOURCE_DIR}/assets/logo.ico
    COMMENT "Example schemes and icon"
    VERBATIM)

add_custom_target(program_template ALL DEPENDS
    ${KK_PROGRAM_TEMPLATE}/data.000
    ${KK_PROGRAM_TEMPLATE}/sound/.made
    ${KK_PROGRAM_TEMPLATE}/local/.made)
