# The programs a user runs and what `cmake --install` puts under the prefix: the programs in
# bin/, the recording action in lib/sonarel/, the resources in share/sonarel/ (where a program
# looks for them, at ../share/sonarel beside itself), and the desktop's entry, icon and file
# types. The target `programs` builds just these, without the tests and benchmarks.

# Programs installed in bin/. The test tracker server is built with them but serves only tests.
# The calendar and the music library are the desktop's applications that the recorder starts by
# name from beside itself.
set(SONAREL_INSTALLED_PROGRAMS sonarel-pro sonarel-osascript sonarel-automator sonarel-calendar-agent
    sonarel-ical sonarel-music-library)
set(SONAREL_PLUGINS RecordAction)

add_custom_target(programs)
foreach(target IN LISTS SONAREL_INSTALLED_PROGRAMS SONAREL_PLUGINS ITEMS tracker-test-server)
    if(TARGET ${target})
        add_dependencies(programs ${target})
    endif()
endforeach()

foreach(program IN LISTS SONAREL_INSTALLED_PROGRAMS)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION bin)
    endif()
endforeach()
foreach(plugin IN LISTS SONAREL_PLUGINS)
    if(TARGET ${plugin})
        install(TARGETS ${plugin} LIBRARY DESTINATION lib/sonarel)
    endif()
endforeach()

set(resources ${CMAKE_SOURCE_DIR}/resources)
install(DIRECTORY ${resources}/localization ${resources}/images ${resources}/equalizer
                  ${resources}/scripting ${resources}/sounds
        DESTINATION share/sonarel
        PATTERN "*.py" EXCLUDE PATTERN "__pycache__" EXCLUDE)
# The calendar agent's autostart entry is written from this template when a session is scheduled.
install(FILES ${resources}/desktop/sonarel-calendar-agent.desktop DESTINATION share/sonarel/desktop)
install(FILES ${resources}/desktop/sonarel-pro.desktop DESTINATION share/applications)
install(FILES ${resources}/desktop/sonarel-pro-mime.xml DESTINATION share/mime/packages)
install(DIRECTORY ${resources}/icons/hicolor DESTINATION share/icons)

# Installed straight onto this machine (no DESTDIR, so no package being staged), the file types
# and the entry are registered with the desktop at once, as a package manager's triggers do.
install(CODE [[
    if("$ENV{DESTDIR}" STREQUAL "")
        find_program(SONAREL_UPDATE_MIME update-mime-database)
        find_program(SONAREL_UPDATE_DESKTOP update-desktop-database)
        if(SONAREL_UPDATE_MIME)
            execute_process(COMMAND ${SONAREL_UPDATE_MIME} "${CMAKE_INSTALL_PREFIX}/share/mime")
        endif()
        if(SONAREL_UPDATE_DESKTOP)
            execute_process(COMMAND ${SONAREL_UPDATE_DESKTOP}
                                    "${CMAKE_INSTALL_PREFIX}/share/applications")
        endif()
    endif()
]])
