# Launch Services over GIO: desktop applications for bundle identifiers and creator codes,
# default applications, opening files and URLs, running applications and quit requests.
# The frontmost application is the owner of the X server's active window.
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
pkg_check_modules(X11_CLIENT REQUIRED IMPORTED_TARGET GLOBAL x11)
# Errors on the stand-ins' own X connections are counted, not fatal (also the displays').
sonarel_library(sonarel_x11_errors
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/X11Errors.cpp
    PRIVATE_LIBS PkgConfig::X11_CLIENT Threads::Threads)
sonarel_library(sonarel_carbon_apps
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LaunchServices.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/ActiveWindowX11.cpp
    PUBLIC_LIBS sonarel_carbon_base
    PRIVATE_LIBS PkgConfig::GIO_UNIX PkgConfig::X11_CLIENT sonarel_x11_errors)
