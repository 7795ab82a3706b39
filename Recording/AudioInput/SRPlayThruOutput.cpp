#include "SRPlayThruOutput.h"

#include "AudioInputTool/AudioInputUtils.h"

OSStatus SRFindPlayThruOutput(const std::optional<std::string>& uid, SRPlayThruOutput* out) {
    *out = {};
    if (uid && *uid != "Default Device") {
        AudioDeviceID device = 0;
        out->missing = AI_GetDeviceWithUID(*uid, &device);
        if (out->missing == noErr && device != 0) {
            out->device = device;
            return noErr;
        }
        if (out->missing == noErr)
            out->missing = kAudioHardwareBadDeviceError;
    }
    return AI_GetDefaultOutputDevice(&out->device);
}
