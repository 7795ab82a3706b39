if(TARGET sonarel_applescript)
    sonarel_bench(bench_script_wire SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/script_wire.cpp
        LIBS sonarel_applescript)
endif()
