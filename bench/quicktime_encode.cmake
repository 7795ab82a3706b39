if(TARGET sonarel_quicktime AND TARGET GTest::gtest)
    sonarel_bench(bench_quicktime_encode
                  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/quicktime_encode.cpp
                          ${CMAKE_SOURCE_DIR}/Recording/SRSoundDescription.cpp
                  LIBS sonarel_quicktime)
    # The bench drives the toolbox with the tests' converter and movie helpers, which write the
    # recorder's own sound description.
    target_link_libraries(bench_quicktime_encode PRIVATE GTest::gtest)
endif()
