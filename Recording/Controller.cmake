# The recording controller: the recording states and requests, readying the input, starting
# and stopping, and naming and delivering finished files. No user interface: panels, sounds and
# the equalizer window come through SRRecControllerUI, the application's services through
# SRAppServices.
# Its names (notifications, defaults keys, state codes) are headers only: a window that shows
# them links sonarel_recnames rather than the controller.
add_library(sonarel_recnames INTERFACE)
target_include_directories(sonarel_recnames INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
sonarel_library(sonarel_reccontroller
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SRRecController.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRecDelivery.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRecControllerInput.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRecControllerStartStop.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRecMachine.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRecInputReadying.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRecRecovery.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRecFiles.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRLeftMovies.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRRunFolder.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/SRHeldVolumesFile.cpp
    PUBLIC_LIBS sonarel_recorder sonarel_radio sonarel_sessionmodel sonarel_srutils
                sonarel_carbon_power sonarel_foundation)
