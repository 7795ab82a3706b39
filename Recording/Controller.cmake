# The recording controller: the recording states and requests, readying the input, starting
# and stopping, and naming and delivering finished files. No user interface: panels, sounds and
# the equalizer window come through SRRecControllerUI, the application's services through
# SRAppServices.
sonarel_library(sonarel_reccontroller
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SRRecController.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRecControllerDelivery.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRecControllerInput.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRecControllerStartStop.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRLeftMovies.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRunFolder.cpp
    PUBLIC_LIBS sonarel_recorder sonarel_radio sonarel_sessionmodel sonarel_srutils
                sonarel_carbon_power sonarel_foundation)
