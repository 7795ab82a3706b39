# Screen grabs through the display stand-in: needs an X server ($DISPLAY).
if(TARGET sonarel_display)
    sonarel_bench(bench_display SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/display.cpp
        LIBS sonarel_display)
endif()
