if(TARGET sonarel_sessionmodel)
    sonarel_bench(bench_session_read SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/session_read.cpp
        LIBS sonarel_sessionmodel)
endif()
