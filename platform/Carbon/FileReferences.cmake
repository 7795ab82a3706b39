# File references that follow their object, the catalog calls over them, and HFS-style paths,
# on top of the File Manager library.
sonarel_library(sonarel_carbon_filerefs
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FileReferences.cpp ${CMAKE_CURRENT_SOURCE_DIR}/HFSPaths.cpp
    PUBLIC_LIBS sonarel_carbon_files)
