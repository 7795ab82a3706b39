if(TARGET sonarel_calendar)
    sonarel_bench(bench_calendar SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/calendar.cpp
        LIBS sonarel_calendar)
endif()
