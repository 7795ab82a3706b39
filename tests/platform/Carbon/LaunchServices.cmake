# Launch Services over GIO, against a folder of test desktop files.
sonarel_test(test_carbon_apps
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LaunchServicesTest.cpp
            ${CMAKE_SOURCE_DIR}/tests/platform/Foundation/TempHome.cpp
    LIBS sonarel_carbon_apps LABEL unit)
target_include_directories(test_carbon_apps PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform/Foundation)
