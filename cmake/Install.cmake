# The programs a user runs and what `cmake --install` puts under the prefix: the programs in
# bin/, the recording action in lib/sonarel/, the resources in share/sonarel/ (where a program
# looks for them, at ../share/sonarel beside itself), and the desktop's entry, icon and file
# types. The target `programs` builds just these, without the tests and benchmarks.

# Programs installed in bin/. The test tracker server is built with them but serves only tests.
set(SONAREL_INSTALLED_PROGRAMS sonarel-pro sonarel-osascript sonarel-automator sonarel-calendar-agent)
set(SONAREL_PLUGINS RecordAction)

add_custom_target(programs)
foreach(target IN LISTS SONAREL_INSTALLED_PROGRAMS SONAREL_PLUGINS ITEMS tracker-test-server)
    if(TARGET ${target})
        add_dependencies(programs ${target})
    endif()
endforeach()
