if(TARGET sonarel_avcapture AND TARGET sonarel_audiosupport)
    sonarel_bench(bench_avcapture SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/avcapture.cpp
        LIBS sonarel_avcapture sonarel_audiosupport)
endif()
