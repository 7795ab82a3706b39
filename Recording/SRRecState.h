#pragma once
// The recording controller's state codes, as its currentState and SR_State_Changed give them.
// A leaf, for the windows and menus that show the state without the controller.

#include <cstdint>

enum SRRecState : std::uint32_t {
    kidl = 0x6B69646C, // 'kidl' idle
    kpen = 0x6B70656E, // 'kpen' a session is armed or queued
    krec = 0x6B726563, // 'krec' recording
    kpas = 0x6B706173, // 'kpas' paused
    kcon = 0x6B636F6E, // 'kcon' saving: stopped, the file is being finished and delivered
};
