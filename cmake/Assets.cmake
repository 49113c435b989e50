# What an installation holds, made at build time into ${KK_PROGRAM_TEMPLATE}:
# the settings template data.000, the sounds, the tray icon and an example scheme list.
set(KK_PROGRAM_TEMPLATE ${CMAKE_BINARY_DIR}/program-template)

# The template's values are the settings' defaults in the code, written out by a small tool.
add_executable(make_settings_template src/make_settings_template.cpp)
target_link_libraries(make_settings_template PRIVATE kolokord_logic)
add_custom_command(
    OUTPUT ${KK_PROGRAM_TEMPLATE}/data.000
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KK_PROGRAM_TEMPLATE}
    COMMAND make_settings_template ${KK_PROGRAM_TEMPLATE}/data.000.tmp
    COMMAND ${CMAKE_COMMAND} -E rename ${KK_PROGRAM_TEMPLATE}/data.000.tmp ${KK_PROGRAM_TEMPLATE}/data.000
    DEPENDS make_settings_template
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
