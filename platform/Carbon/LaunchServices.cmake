# Launch Services over GIO: desktop applications for bundle identifiers and creator codes,
# default applications, opening files and URLs, running applications and quit requests.
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
sonarel_library(sonarel_carbon_apps
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LaunchServices.cpp
    PUBLIC_LIBS sonarel_carbon_base
    PRIVATE_LIBS PkgConfig::GIO_UNIX)
