#include "TrackerFixture.h"

#include "tests/common/net/NetTestSupport.h"

VirtualClock& TestClock() {
    static VirtualClock clock;
    return clock;
}

namespace {

// Installed before anything reads the clock, and never removed, so time never steps back.
struct InstallClock {
    InstallClock() { Carbon::SetClockSource(&TestClock()); }
} gInstall;

} // namespace

void TrackerFixture::SetUp() {
    StartNetwork();
    ASSERT_EQ(Tracker_Start(), kLibNoErr);
    ASSERT_NE(server.port, 0);
}

void TrackerFixture::TearDown() {
    if (session != nullptr) {
        Tracker_Close(session, false);
        session = nullptr;
    }
    Tracker::ResetHostTable();
}

void TrackerFixture::Open(const char* kind, const char* user, const char* password) {
    NetAddress address;
    NetAddress_SetInet(&address, UInt16(server.port), FakeTracker::kLoopback);
    ASSERT_EQ(Tracker_Connect(&session, &events, SeenEvents::Callback, &address, mTcp, kind, user,
                              password),
              kLibNoErr);
}

std::string TrackerFixture::LoginReply() const {
    return "TOLVAK RESULT HELLO $HOSTID=77 $INSTANCE=one $MOTD=\"Hello there\" "
           "$MOTD$URL=\"http://127.0.0.1/motd\" $ADDRESS=\"127.0.0.1:40000\" "
           "$PROBE=\"127.0.0.2:42025\"";
}

void TrackerFixture::Login() {
    Open();
    ASSERT_EQ(Next().rfind("TOLVAK HELLO", 0), 0u);
    server.send(LoginReply());
    ASSERT_TRUE(WaitFor([&] { return Tracker_GetStatus(session, nullptr, nullptr) == 3; }));
}

void TrackerFixture::Pump(int passes) {
    for (int i = 0; i < passes; ++i) {
        Net_IdlePass();
        if (session != nullptr) {
            Tracker_IdleSession(session);
        }
    }
}

std::string TrackerFixture::Next(int passes) {
    return server.next([&] { Pump(); }, passes);
}

std::vector<std::string> TrackerFixture::Drain(int passes) {
    return server.drain([&] { Pump(); }, passes);
}

std::vector<std::string> TrackerFixture::AdvanceSeconds(int seconds) {
    std::vector<std::string> all;
    for (int i = 0; i < seconds; ++i) {
        AdvanceMs(1000);
        for (auto& text : Drain(4)) {
            all.push_back(std::to_string(i + 1) + " " + text);
        }
    }
    return all;
}

std::string TrackerFixture::NextLogin(int seconds) {
    for (int i = 0; i < seconds && Tracker_GetStatus(session, nullptr, nullptr) == 0; ++i) {
        AdvanceMs(1000);
        Pump();
    }
    return Next(2000);
}

bool TrackerFixture::WaitFor(const std::function<bool()>& done, int passes) {
    TrackerPatience patience;
    for (int i = 0; patience.another(i, passes); ++i) {
        if (done()) {
            return true;
        }
        Pump();
    }
    return done();
}
