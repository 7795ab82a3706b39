# The Power Manager: reporting user activity so that the system does not sleep while the
# recorder works. Backed by a logind idle-sleep inhibitor over the system bus (GIO's D-Bus), or
# by a fake that only counts the reports.
pkg_check_modules(GIO_UNIX_POWER REQUIRED IMPORTED_TARGET gio-unix-2.0)
sonarel_library(sonarel_carbon_power
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PowerManager.cpp
    PUBLIC_LIBS sonarel_carbon_base sonarel_foundation
    PRIVATE_LIBS PkgConfig::GIO_UNIX_POWER)
