if(TARGET sonarel_core)
    sonarel_bench(bench_core_compression SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core_compression.cpp
        LIBS sonarel_core)
endif()
