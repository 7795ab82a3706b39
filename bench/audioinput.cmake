# The audio input engine's feeder pass for one and for ten slots, as times faster than real time.
if(TARGET sonarel_audioinput)
    sonarel_bench(bench_audioinput SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/audioinput.cpp
        LIBS sonarel_audioinput)
endif()
