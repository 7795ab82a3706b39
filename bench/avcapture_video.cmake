if(TARGET sonarel_avcapture)
    sonarel_bench(bench_avcapture_video SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/avcapture_video.cpp
        LIBS sonarel_avcapture)
endif()
