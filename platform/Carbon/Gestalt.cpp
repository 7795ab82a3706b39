#include "Carbon/Gestalt.h"

#include <map>
#include <mutex>

namespace {

struct Answer {
    SInt32 response;
    OSErr error;
};

std::mutex gMutex;
// Never destroyed: exit procedures may still ask for the system version.
std::map<OSType, Answer>& overrides() {
    static auto* answers = new std::map<OSType, Answer>;
    return *answers;
}

// What this system reports: a version of the 10 series and a present Thread Manager.
bool builtInAnswer(OSType selector, SInt32* response) {
    switch (selector) {
    case gestaltSystemVersion:
        *response = 0x1049;
        return true;
    case gestaltThreadMgrAttr:
        *response = 1 << gestaltThreadMgrPresent;
        return true;
    default:
        return false;
    }
}

} // namespace

OSErr Gestalt(OSType selector, SInt32* response) {
    SInt32 value = 0;
    OSErr error = 0;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto found = overrides().find(selector);
        if (found != overrides().end()) {
            value = found->second.response;
            error = found->second.error;
        } else if (!builtInAnswer(selector, &value)) {
            error = OSErr(gestaltUndefSelectorErr);
        }
    }
    if (error != 0) {
        value = 0;
    }
    if (response != nullptr) {
        *response = value;
    }
    return error;
}

namespace Carbon::GestaltTesting {

void SetAnswer(OSType selector, SInt32 response, OSErr error) {
    std::lock_guard<std::mutex> lock(gMutex);
    overrides()[selector] = Answer{response, error};
}

void ResetAnswers() {
    std::lock_guard<std::mutex> lock(gMutex);
    overrides().clear();
}

} // namespace Carbon::GestaltTesting
