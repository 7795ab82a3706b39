// Logging in, keeping alive, losing and regaining the server, and closing.
#include "TrackerFixture.h"

#include "core/CString.h"

#include <algorithm>

namespace {

struct LoginCase {
    const char* name;
    const char* kind;
    const char* user;
    const char* password;
    const char* expected;
};

class LoginText : public TrackerFixture, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginText, CarriesOnlyTheGivenFields) {
    const LoginCase& c = GetParam();
    Open(c.kind, c.user, c.password);
    EXPECT_EQ(Next(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tracker, LoginText,
    ::testing::Values(LoginCase{"All", "GAME", "alice", "secret",
                                "TOLVAK HELLO $KIND=GAME $USER=alice $PASS=secret "},
                      LoginCase{"KindOnly", "GAME", "", "", "TOLVAK HELLO $KIND=GAME "},
                      LoginCase{"None", "", "", "", "TOLVAK HELLO "},
                      LoginCase{"QuotedPassword", "", "bob", "two words",
                                "TOLVAK HELLO $USER=bob $PASS=\"two words\" "}),
    [](const auto& info) { return std::string(info.param.name); });

using Session = TrackerFixture;

TEST_F(Session, AcceptedLoginConnectsAndKeepsTheServersTexts) {
    Login();
    EXPECT_EQ(events.count(kTrackerConnected), 1);
    char motd[256];
    char url[256];
    EXPECT_EQ(Tracker_GetStatus(session, motd, url), 3u);
    EXPECT_STREQ(motd, "Hello there");
    EXPECT_STREQ(url, "http://127.0.0.1/motd");
    NetAddress probe;
    ASSERT_EQ(Tracker_GetProbeAddress(session, &probe), kLibNoErr);
    char text[kNetAddressTextSize];
    NetAddress_ToText(&probe, text);
    EXPECT_STREQ(text, "127.0.0.2:42025");
}

TEST_F(Session, RefusedLoginClosesForGood) {
    Open();
    ASSERT_FALSE(Next().empty());
    server.send("TOLVAK RESULT='Bad password' HELLO");
    ASSERT_TRUE(WaitFor([&] { return Tracker_GetStatus(session, nullptr, nullptr) == 1; }));
    EXPECT_EQ(events.count(kTrackerDisconnected), 1);
    EXPECT_EQ(Tracker_IdleSession(session), kTrackerErrClosed);
    EXPECT_TRUE(AdvanceSeconds(20).empty());
}

TEST_F(Session, SilentServerGetsOneResentLoginThenTheSessionDrops) {
    Open();
    ASSERT_EQ(Next().rfind("TOLVAK HELLO", 0), 0u);
    AdvanceMs(5000);
    EXPECT_TRUE(Drain().empty()) << "exactly 5 s is not yet more than 5 s";
    AdvanceMs(20);
    EXPECT_EQ(Next().rfind("TOLVAK HELLO", 0), 0u);
    AdvanceMs(4980);
    Pump(5);
    EXPECT_EQ(Tracker_GetStatus(session, nullptr, nullptr), 2u);
    AdvanceMs(20);
    Pump(5);
    EXPECT_EQ(Tracker_GetStatus(session, nullptr, nullptr), 0u);
    EXPECT_EQ(events.count(kTrackerDisconnected), 1);
    // Never before the shortest back-off, always after the longest; the new login is never
    // resent, since this session has resent one already.
    AdvanceMs(10000);
    EXPECT_TRUE(Drain().empty());
    AdvanceMs(3600u * 1000u);
    std::vector<std::string> sent = Drain(60);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("TOLVAK HELLO", 0), 0u);
    AdvanceMs(6000);
    EXPECT_TRUE(Drain().empty());
}

struct DelayCase {
    UInt32 silence;
    UInt32 delay;
};

class Backoff : public ::testing::TestWithParam<DelayCase> {};

TEST_P(Backoff, DelayFollowsTheSilence) {
    EXPECT_EQ(Tracker::ReconnectDelay(GetParam().silence), GetParam().delay);
}

INSTANTIATE_TEST_SUITE_P(Tracker, Backoff,
                         ::testing::Values(DelayCase{0, 10}, DelayCase{14, 10}, DelayCase{15, 30},
                                           DelayCase{59, 30}, DelayCase{60, 60}, DelayCase{599, 60},
                                           DelayCase{600, 180}, DelayCase{1799, 180},
                                           DelayCase{1800, 360}, DelayCase{3599, 360},
                                           DelayCase{3600, 900}, DelayCase{86399, 900},
                                           DelayCase{86400, 3600}, DelayCase{0xFFFFFFFFu, 3600}),
                         [](const auto& info) {
                             return "Silence" + std::to_string(info.param.silence);
                         });

TEST_F(Session, PingGoesOutAfterThirtySilentSecondsAndLossDropsAt130) {
    Login();
    AdvanceMs(30000);
    EXPECT_TRUE(Drain().empty());
    AdvanceMs(1000);
    EXPECT_EQ(Next(), "TOLVAK PING HOSTID=77");
    AdvanceMs(29000);
    EXPECT_TRUE(Drain().empty()) << "the last send was less than 30 s ago";
    AdvanceMs(70000); // 130 s of silence
    Pump(5);
    EXPECT_EQ(Tracker_GetStatus(session, nullptr, nullptr), 3u);
    AdvanceMs(1000);
    Pump(5);
    EXPECT_EQ(Tracker_GetStatus(session, nullptr, nullptr), 0u);
    EXPECT_EQ(events.count(kTrackerDisconnected), 1);
}

TEST_F(Session, ServerPingIsAnsweredWithItsOwnEntries) {
    Login();
    server.send("TOLVAK PING HOSTID=77 $X=1");
    EXPECT_EQ(Next(), "TOLVAK RESULT PING HOSTID=77 $X=1 ");
}

TEST_F(Session, UnknownCommandIsAnsweredAndUnknownReplyIgnored) {
    Login();
    server.send("TOLVAK RESULT FROBNICATE\nTOLVAK FROBNICATE $A=b");
    EXPECT_EQ(Next(), "TOLVAK RESULT=\"Unexpected or invalid request\" FROBNICATE $A=b ");
    EXPECT_TRUE(Drain().empty());
}

struct ReportCase {
    const char* name;
    int reports;
    bool dropped;
};

class Unreachable : public TrackerFixture, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(Unreachable, TwoReportsAndThreeSilentSecondsDrop) {
    Login();
    NetAddress address;
    NetAddress_SetInet(&address, UInt16(server.port), FakeTracker::kLoopback);
    for (int i = 0; i < GetParam().reports; ++i) {
        EXPECT_TRUE(Tracker_ReportUnreachable(nullptr, &address));
    }
    AdvanceMs(4000);
    Pump(5);
    EXPECT_EQ(Tracker_GetStatus(session, nullptr, nullptr), GetParam().dropped ? 0u : 3u);
}

INSTANTIATE_TEST_SUITE_P(Tracker, Unreachable,
                         ::testing::Values(ReportCase{"One", 1, false}, ReportCase{"Two", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Session, RestartedServerDropsAndReconnectsAtOnce) {
    Login();
    server.send("TOLVAK RESULT PING $INSTANCE=two");
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerDisconnected) == 1; }));
    // Nothing heard since second 1: the whole time since start is the silence.
    EXPECT_EQ(NextLogin().rfind("TOLVAK HELLO", 0), 0u);
}

TEST_F(Session, GoodbyeOnlyWhileTheEndpointIsOpen) {
    Open();
    ASSERT_FALSE(Next().empty());
    Tracker_Close(session, true);
    session = nullptr;
    EXPECT_EQ(Next(), "TOLVAK GOODBYE HOSTID=0");
}

TEST_F(Session, ClosingFromItsOwnCallbackIsSafe) {
    events.closeOn = true;
    events.closeEvent = kTrackerConnected;
    events.owner = &session;
    Open();
    ASSERT_FALSE(Next().empty());
    // The login reply and a message behind it in one datagram: the second is not handled
    // once the client has closed the session.
    server.send(LoginReply() + "\nTOLVAK MESSAGE CXID=\"5/1\" $TEXT=hi");
    std::vector<std::string> sent = Drain(40);
    EXPECT_EQ(session, nullptr);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "TOLVAK GOODBYE HOSTID=77");
    EXPECT_EQ(events.count(kTrackerMessageReceived), 0);
}

TEST_F(Session, DatagramsFromOtherHostsRunNoServerCommands) {
    Login();
    server.sendFrom(FakeTracker::kOtherHost, "TOLVAK MESSAGE $TEXT=hi");
    server.sendFrom(FakeTracker::kOtherHost,
                    "TOLVAK RESULT PROBE $ADDRESS=\"127.0.0.1:40000\"\nTOLVAK MESSAGE $TEXT=hi");
    server.sendFromPort(FakeTracker::kLoopback, 0, "TOLVAK MESSAGE $TEXT=hi");
    EXPECT_TRUE(Drain(40).empty());
    EXPECT_EQ(events.count(kTrackerMessageReceived), 0);
    EXPECT_STREQ(Tracker_NatKindName(session, ""), "Restrictive");
}

TEST_F(Session, CompressedDatagramsAreExpanded) {
    Login();
    server.send("TOLVAK PING HOSTID=77", true);
    EXPECT_EQ(Next(), "TOLVAK RESULT PING HOSTID=77 ");
}

TEST_F(Session, PasswordStaysOutOfEverythingButTheLogin) {
    Login();
    server.send("TOLVAK FROBNICATE");
    std::string answer = Next();
    EXPECT_EQ(answer.find("secret"), std::string::npos);
    EXPECT_EQ(answer.find("alice"), std::string::npos);
}

} // namespace

namespace {

TEST_F(Session, AFloodOfDatagramsNeverGrowsThePoolPastItsCeiling) {
    Login();
    for (int i = 0; i < 400; ++i) {
        server.send("TOLVAK RESULT PING");
        if (i % 50 == 0) {
            Pump(1);
        }
    }
    Drain(60);
    EXPECT_LE(session->poolBlocks, 60u);
    server.send("TOLVAK PING HOSTID=77");
    EXPECT_EQ(Next(), "TOLVAK RESULT PING HOSTID=77 ") << "the session still works";
}

} // namespace
