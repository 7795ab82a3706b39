#include "net/TrackerSettings.h"

#include "core/CString.h"

#include <cstdlib>

namespace {
char gServerText[256] = "";
} // namespace

void Tracker_SetServerText(const char* text) {
    CStr_CopyBounded(gServerText, text != nullptr ? text : "", sizeof gServerText);
}

void Tracker_GetServerText(char* buffer, UInt32 size) {
    const char* fromEnvironment = std::getenv(kTrackerServerEnvironment);
    const char* chosen = kTrackerDefaultServer;
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') {
        chosen = fromEnvironment;
    } else if (gServerText[0] != '\0') {
        chosen = gServerText;
    }
    CStr_CopyBounded(buffer, chosen, size);
}
