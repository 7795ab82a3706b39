if(TARGET sonarel_foundation)
    sonarel_bench(bench_foundation SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/foundation.cpp
        LIBS sonarel_foundation)
endif()
