file(GLOB CARBON_FILES_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/Files*Test.cpp)
sonarel_test(test_carbon_files SOURCES ${CARBON_FILES_TESTS} LIBS sonarel_carbon_files)
sonarel_fuzz(fuzz_carbon_InternetConfig
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/InternetConfigFuzz.cpp LIBS sonarel_carbon_files)
