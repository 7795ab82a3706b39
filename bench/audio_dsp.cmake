# Converter, equalizer and whole-graph render of the audio toolbox, beside libsoxr called
# directly on the same buffers.
if(TARGET sonarel_audiotoolbox)
    pkg_check_modules(BENCH_SOXR REQUIRED IMPORTED_TARGET soxr)
    sonarel_bench(bench_audio_dsp SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/audio_dsp.cpp
        LIBS sonarel_audiotoolbox PkgConfig::BENCH_SOXR)
endif()
