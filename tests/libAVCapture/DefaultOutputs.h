#pragma once
// The outputs a tap without devices of its own records, as texts.

#include "libAVCapture/AVCaptureSonarel.h"

#include <string>
#include <vector>

inline std::vector<std::string> DefaultDeviceUIDs() {
    CFArrayRef uids = AVCaptureSonarel::CopyDefaultDeviceUIDs();
    std::vector<std::string> got;
    for (CFIndex i = 0; i < CFArrayGetCount(uids); ++i) {
        char text[128] = {};
        CFStringGetCString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(uids, i)), text,
                           sizeof text, kCFStringEncodingUTF8);
        got.emplace_back(text);
    }
    CFRelease(uids);
    return got;
}
