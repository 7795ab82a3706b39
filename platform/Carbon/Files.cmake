# The File Manager over POSIX: FSSpec records, catalog information, data forks, volumes
# from the mount table, special folders on the XDG ones, Internet Config's file mappings and
# the chooser interface. The dialogs themselves come from the application.
sonarel_library(sonarel_carbon_files SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/Files.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/Volumes.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/FindFolder.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/InternetConfig.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/Navigation.cpp
    PUBLIC_LIBS sonarel_carbon_base sonarel_foundation)
