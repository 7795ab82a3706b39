if(TARGET sonarel_recorder)
    sonarel_bench(bench_recorder SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/recorder.cpp
                  LIBS sonarel_recorder)
endif()
