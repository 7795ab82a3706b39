# The recorder and its encoder: levels, silence trimming, pause and the recording clock on the
# feeder's side; the encoder thread with MP3 through LAME and AIFF, movie and MPEG-4 through the
# sound converter. No capture and no user interface: the audio input feeds it, the recording
# controller drives it.
find_library(SONAREL_MP3LAME_LIBRARY mp3lame REQUIRED)
sonarel_library(sonarel_recorder
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SRConverter.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRConverterQuickTime.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRecorder.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRecorderFileOps.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRecorderLame.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRecorderQuickTime.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRSoundDescription.cpp
    PUBLIC_LIBS sonarel_ringbuffer sonarel_audioinput sonarel_audioinpututils
                sonarel_audiotoolbox sonarel_quicktime sonarel_srutils sonarel_foundation
                ${SONAREL_MP3LAME_LIBRARY})
