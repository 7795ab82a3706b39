if(TARGET sonarel_quicktime AND TARGET GTest::gtest)
    sonarel_bench(bench_quicktime_encode SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/quicktime_encode.cpp
                  LIBS sonarel_quicktime)
    # The bench drives the toolbox with the tests' converter and movie helpers.
    target_include_directories(bench_quicktime_encode PRIVATE
                               ${CMAKE_SOURCE_DIR}/tests/platform/QuickTime)
    target_link_libraries(bench_quicktime_encode PRIVATE GTest::gtest)
endif()
