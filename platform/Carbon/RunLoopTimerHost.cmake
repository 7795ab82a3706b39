# The host that fires the Carbon event-loop timers on a Foundation run loop, in the common modes,
# so that they keep firing under modal panels and menu tracking.
sonarel_library(sonarel_carbon_timers
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RunLoopTimerHost.cpp
    PUBLIC_LIBS sonarel_carbon_base sonarel_foundation)
