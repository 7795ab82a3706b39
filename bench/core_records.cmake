if(TARGET sonarel_core)
    sonarel_bench(bench_core_records SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core_records.cpp
        LIBS sonarel_core)
endif()
