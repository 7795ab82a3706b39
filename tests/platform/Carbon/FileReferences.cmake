# File references and HFS-style paths.
sonarel_test(test_carbon_filerefs
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/FileReferencesTest.cpp
            ${CMAKE_SOURCE_DIR}/tests/platform/Foundation/TempHome.cpp
    LIBS sonarel_carbon_filerefs LABEL unit)
