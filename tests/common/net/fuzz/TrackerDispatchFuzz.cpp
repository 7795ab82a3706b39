// Feeds outside bytes to a tracker session as datagrams from the server and from another host:
// the decoding, the cutting into messages and every handler they reach, logged in or not.
#include "core/Runtime.h"
#include "net/Net.h"
#include "net/TrackerSession.h"
#include "net/TrackerVersion.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr UInt32 kLoopback = 0x7F000001;
// Nothing listens there: the session's answers go nowhere but loopback.
constexpr UInt16 kServerPort = 9;
constexpr char kLogin[] = "TOLVAK RESULT HELLO $HOSTID=7 $INSTANCE=a $PROBE=\"127.0.0.2:9\"";

TrackerSession* gSession = nullptr;
NetAddress gServer;
NetAddress gStranger;

bool Setup() {
    if (Library_Startup() != kLibNoErr || Net_Initialize(kNetFamilyTCP) != kLibNoErr ||
        Tracker_Start() != kLibNoErr) {
        return false;
    }
    NetAddress_SetInet(&gServer, kServerPort, kLoopback);
    NetAddress_SetInet(&gStranger, kServerPort, kLoopback + 2);
    return Tracker_Connect(&gSession, nullptr, nullptr, &gServer, false, "K", "u", "p") ==
           kLibNoErr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = Setup();
    if (!ready || size > 4096) {
        return 0;
    }
    // Half the inputs reach a logged-in session (the first byte decides).
    if (size > 0 && (data[0] & 1) != 0 && Tracker_GetStatus(gSession, nullptr, nullptr) != 3) {
        Tracker_IdleSession(gSession);
        Tracker_InjectDatagram(gSession, kLogin, UInt32(std::strlen(kLogin)), &gServer);
    }
    Tracker_InjectDatagram(gSession, data, UInt32(size), &gServer);
    Tracker_InjectDatagram(gSession, data, UInt32(size), &gStranger);
    Tracker_IdleSession(gSession);
    Net_IdleAll();
    return 0;
}
