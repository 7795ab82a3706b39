# The CPU the feeder takes when play-through starts on an input whose readying failed.
if(TARGET sonarel_reccontroller)
    sonarel_bench(bench_feeder_idle SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/feeder_idle.cpp
        LIBS sonarel_reccontroller)
endif()
