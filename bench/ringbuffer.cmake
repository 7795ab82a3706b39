if(TARGET sonarel_ringbuffer)
    sonarel_bench(bench_ringbuffer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ringbuffer.cpp
        LIBS sonarel_ringbuffer)
endif()
