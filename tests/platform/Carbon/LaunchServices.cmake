# Launch Services over GIO, against a folder of test desktop files.
sonarel_test(test_carbon_apps
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LaunchServicesTest.cpp
            ${CMAKE_SOURCE_DIR}/tests/platform/Foundation/TempHome.cpp
    LIBS sonarel_carbon_apps LABEL unit)
# The frontmost application on the test X server, whose root window the cases change.
pkg_check_modules(X11_CLIENT REQUIRED IMPORTED_TARGET x11)
sonarel_test(test_carbon_apps_display
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LaunchServicesDisplayTest.cpp
    LIBS sonarel_carbon_apps PkgConfig::X11_CLIENT LABEL integration RESOURCE_LOCK x_display)
