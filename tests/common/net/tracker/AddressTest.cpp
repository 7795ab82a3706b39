// NAT kinds from the server's answers, the connect-verdict table and peer introductions.
#include "TrackerFixture.h"

#include "OpenTransport/OTTesting.h"

namespace {

using Addresses = TrackerFixture;

TEST_F(Addresses, LoginGivesRestrictiveAndAProbeAnswerFromTheProbeAddressConsistent) {
    Login();
    EXPECT_EQ(events.count(kTrackerNatKindLearned), 1);
    EXPECT_STREQ(Tracker_NatKindName(session, ""), "Restrictive");
    EXPECT_STREQ(Tracker_NatKindName(session, "127.0.0.1:40000"), "Restrictive");
    EXPECT_EQ(Tracker_NatKindName(session, "10.0.0.9:1"), nullptr);
    server.sendFromPort(FakeTracker::kProbeHost, 42025,
                        "TOLVAK RESULT PROBE $ADDRESS=\"127.0.0.1:40000\"");
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerNatKindLearned) == 2; }));
    EXPECT_STREQ(Tracker_NatKindName(session, ""), "Consistent");
}

TEST_F(Addresses, ProbeAnswersFromAnyOtherHostAreIgnored) {
    Login();
    server.sendFrom(FakeTracker::kOtherHost, "TOLVAK RESULT PROBE $ADDRESS=\"127.0.0.1:40000\"");
    Drain(40);
    EXPECT_STREQ(Tracker_NatKindName(session, ""), "Restrictive");
    EXPECT_EQ(events.count(kTrackerNatKindLearned), 1);
}

TEST_F(Addresses, ServerHostOnAnotherPortMarksAConflict) {
    Login();
    server.sendFromPort(FakeTracker::kLoopback, 0,
                        "TOLVAK RESULT PROBE $ADDRESS=\"127.0.0.1:40000\"");
    Drain(20);
    server.sendFromPort(FakeTracker::kProbeHost, 42025,
                        "TOLVAK RESULT PROBE $ADDRESS=\"127.0.0.1:40000\"");
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerNatKindLearned) == 2; }));
    EXPECT_STREQ(Tracker_NatKindName(session, ""), "Protective");
}

struct VerdictCase {
    NatKind own;
    NatKind peer;
    UInt32 verdict;
};

class Verdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, FollowTheTable) {
    EXPECT_EQ(Tracker_VerdictOfKinds(GetParam().own, GetParam().peer), GetParam().verdict);
}

std::vector<VerdictCase> AllVerdicts() {
    // Rows: this side 0..6 (and 7); columns: the peer 0..6 (and 7).
    const UInt32 table[8][8] = {
        {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 4, 4, 1, 0, 0, 0},
        {0, 0, 4, 1, 1, 0, 0, 0}, {0, 0, 2, 2, 1, 0, 0, 0}, {0, 0, 2, 2, 1, 0, 0, 0},
        {0, 0, 2, 2, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
    };
    std::vector<VerdictCase> cases;
    for (NatKind own = 0; own < 8; ++own) {
        for (NatKind peer = 0; peer < 8; ++peer) {
            cases.push_back({own, peer, table[own][peer]});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Tracker, Verdicts, ::testing::ValuesIn(AllVerdicts()),
                         [](const auto& info) {
                             return "Own" + std::to_string(info.param.own) + "Peer" +
                                    std::to_string(info.param.peer);
                         });

struct PacketCase {
    const char* name;
    const char* packet;
    const char* answer;
    int invites;
    int matches;
    bool tcpMethod;
};

class Packets : public TrackerFixture, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(Packets, AreAnsweredAndValidOnesBecomeIntroductions) {
    const PacketCase& c = GetParam();
    Login();
    server.send(c.packet);
    EXPECT_EQ(Next(), c.answer);
    EXPECT_EQ(events.count(kTrackerInviteReceived), c.invites);
    EXPECT_EQ(events.count(kTrackerMatchReceived), c.matches);
    NetAddress first;
    NetAddress second;
    bool tcp = false;
    EXPECT_EQ(Tracker_TakeInvite(session, &tcp, &first, &second), c.invites == 1);
    EXPECT_EQ(tcp, c.tcpMethod);
    if (c.invites == 1) {
        char text[kNetAddressTextSize];
        NetAddress_ToText(&first, text);
        EXPECT_STREQ(text, "127.0.0.1:40000");
        NetAddress_ToText(&second, text);
        EXPECT_STREQ(text, "10.0.1.7:5000");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tracker, Packets,
    ::testing::Values(
        PacketCase{"InviteTcp",
                   "TOLVAK INVITE CXID=\"9/1\" $SENDER=\"10.0.1.7:5000\" "
                   "$TARGET=\"127.0.0.1:40000\" $METHOD=TCP",
                   "TOLVAK RESULT INVITE CXID=\"9/1\" $SENDER=\"10.0.1.7:5000\" "
                   "$TARGET=\"127.0.0.1:40000\" $METHOD=TCP ",
                   1, 0, true},
        PacketCase{"InviteUdp",
                   "TOLVAK INVITE $SENDER=\"10.0.1.7:5000\" $TARGET=\"127.0.0.1:40000\"",
                   "TOLVAK RESULT INVITE $SENDER=\"10.0.1.7:5000\" $TARGET=\"127.0.0.1:40000\" ", 1,
                   0, false},
        PacketCase{"InviteWithoutSender", "TOLVAK INVITE $TARGET=\"127.0.0.1:40000\"",
                   "TOLVAK RESULT=\"Invalid $SENDER in INVITE packet\" INVITE "
                   "$TARGET=\"127.0.0.1:40000\" ",
                   0, 0, false},
        PacketCase{"MatchWithAHostName",
                   "TOLVAK MATCH $SENDER=\"10.0.1.7:5000\" $TARGET=\"far.example:1\"",
                   "TOLVAK RESULT=\"Invalid $TARGET in MATCH packet\" MATCH "
                   "$SENDER=\"10.0.1.7:5000\" $TARGET=\"far.example:1\" ",
                   0, 0, false},
        PacketCase{"Match", "TOLVAK MATCH $SENDER=\"10.0.1.7:5000\" $TARGET=\"127.0.0.1:40000\"",
                   "TOLVAK RESULT MATCH $SENDER=\"10.0.1.7:5000\" $TARGET=\"127.0.0.1:40000\" ", 0,
                   1, false},
        // An address written without its port (port 0) reads back.
        PacketCase{"MatchFromAnAddressWithoutAPort",
                   "TOLVAK MATCH $SENDER=\"10.0.1.7\" $TARGET=\"127.0.0.1:40000\"",
                   "TOLVAK RESULT MATCH $SENDER=\"10.0.1.7\" $TARGET=\"127.0.0.1:40000\" ", 0, 1,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Addresses, TakingAMatchReturnsTheNewestAndDiscardsTheOthers) {
    Login();
    server.send("TOLVAK MATCH $SENDER=\"10.0.1.7:5000\" $TARGET=\"127.0.0.1:40000\"\n"
                "TOLVAK INVITE $SENDER=\"10.0.1.8:5000\" $TARGET=\"127.0.0.1:40000\"\n"
                "TOLVAK MATCH $SENDER=\"10.0.1.9:5000\" $TARGET=\"127.0.0.1:40000\"");
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerMatchReceived) == 2; }));
    NetAddress first;
    NetAddress second;
    ASSERT_TRUE(Tracker_TakeMatch(session, &first, &second));
    char text[kNetAddressTextSize];
    NetAddress_ToText(&second, text);
    EXPECT_STREQ(text, "10.0.1.9:5000");
    EXPECT_FALSE(Tracker_TakeMatch(session, &first, &second));
    bool tcp = true;
    EXPECT_FALSE(Tracker_TakeInvite(session, &tcp, &first, &second));
    EXPECT_FALSE(tcp);
}

TEST_F(Addresses, AFloodOfIntroductionsKeepsOnlyTheNewest) {
    Login();
    const int sent = int(Tracker::kMaxWaitingIntroductions) + 8;
    for (int i = 0; i < sent; ++i) {
        server.send("TOLVAK MATCH $SENDER=\"10.0.1." + std::to_string(i + 1) +
                    ":5000\" $TARGET=\"127.0.0.1:40000\"");
        Next();
    }
    UInt32 waiting = 0;
    for (Tracker::Transaction* t = session->transactions; t != nullptr; t = t->next) {
        waiting += t->pending && !t->doomed ? 1 : 0;
    }
    EXPECT_EQ(waiting, Tracker::kMaxWaitingIntroductions);
    NetAddress first;
    NetAddress second;
    ASSERT_TRUE(Tracker_TakeMatch(session, &first, &second));
    char text[kNetAddressTextSize];
    NetAddress_ToText(&second, text);
    EXPECT_EQ(std::string(text), "10.0.1." + std::to_string(sent) + ":5000");
}

TEST_F(Addresses, MatchRequestIsAnsweredAndEnds) {
    Login();
    NetAddress own;
    NetAddress peer;
    NetAddress_SetInet(&own, 40000, FakeTracker::kLoopback);
    NetAddress_SetInet(&peer, 5000, 0x0A000107);
    ASSERT_EQ(Tracker_Match(session, &own, &peer), kLibNoErr);
    std::string request = Next();
    std::string cxid = FakeTracker::Field(request, "CXID");
    EXPECT_EQ(request, "TOLVAK MATCH=REQUEST CXID=\"" + cxid +
                           "\" HOSTID=77 $SENDER=\"127.0.0.1:40000\" $TARGET=\"10.0.1.7:5000\" "
                           "$METHOD=UDP ");
    server.send("TOLVAK RESULT=busy MATCH CXID=\"" + cxid + "\"");
    Drain();
    AdvanceMs(10000);
    EXPECT_TRUE(Drain().empty()) << "an answered request is not resent";
}

TEST_F(Addresses, PeerWithoutAKnownRecordCountsAsUnknown) {
    Login();
    NetAddress peer;
    NetAddress_SetInet(&peer, 5000, 0x0A000107);
    EXPECT_EQ(Tracker_PeerNatKind(session, &peer), kNatUnknown);
}

} // namespace

namespace {

class Probes : public TrackerFixture {
protected:
    NetAddress Local(int port) {
        NetAddress address;
        NetAddress_SetInet(&address, UInt16(port), 0);
        return address;
    }
};

TEST_F(Probes, UdpProbeIsClassifiedByWhoAnswers) {
    Login();
    int port = FakeTracker::FreePort(SOCK_DGRAM);
    NetAddress local = Local(port);
    ASSERT_EQ(Tracker_Probe(session, false, &local), kLibNoErr);
    std::string request = Next();
    std::string cxid = FakeTracker::Field(request, "CXID");
    EXPECT_EQ(request, "TOLVAK PROBE=UDP CXID=\"" + cxid + "\" ");
    std::string answer = "TOLVAK RESULT PROBE $ADDRESS=\"127.0.0.1:" + std::to_string(port) + "\"";
    server.sendToPort(port, answer); // from the server: restrictive, and the address is seen
    server.sendToPort(port, answer, FakeTracker::kOtherHost, 0); // not trusted: ignored
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerNatKindLearned) == 2; }));
    Drain();
    EXPECT_EQ(Tracker_NatKindOfPort(session, false, &local, nullptr), kNatRestrictive);
    server.sendToPort(port, answer, FakeTracker::kProbeHost, 42025);
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerNatKindLearned) == 3; }));
    NetAddress seen;
    EXPECT_EQ(Tracker_NatKindOfPort(session, false, &local, &seen), kNatConsistent);
    char text[kNetAddressTextSize];
    NetAddress_ToText(&seen, text);
    EXPECT_EQ(std::string(text), "127.0.0.1:" + std::to_string(port));
    std::string byPort = "10.9.9.9:" + std::to_string(port);
    EXPECT_STREQ(Tracker_NatKindName(session, byPort.c_str()), "Consistent");
}

TEST_F(Probes, UnansweredUdpProbeEndsRestrictiveAfterFiveSeconds) {
    Login();
    int port = FakeTracker::FreePort(SOCK_DGRAM);
    NetAddress local = Local(port);
    ASSERT_EQ(Tracker_Probe(session, false, &local), kLibNoErr);
    Drain();
    int before = events.count(kTrackerNatKindLearned);
    AdvanceMs(4980); // 298.8 ticks: 298 or 299 on the tick counter, never 300
    Pump(3);
    EXPECT_EQ(events.count(kTrackerNatKindLearned), before);
    AdvanceMs(40);
    Pump(3);
    EXPECT_EQ(events.count(kTrackerNatKindLearned), before + 1);
    EXPECT_EQ(Tracker_NatKindOfPort(session, false, &local, nullptr), kNatRestrictive);
}

// The probe is walked first (the newest transaction) and the matches after it: taking a match
// from the probe's own event ends every introduction while the walk still holds the next one.
TEST_F(Probes, AMatchTakenFromAProbesEventEndsTheIntroductionsTheWalkHolds) {
    Login();
    server.send("TOLVAK MATCH $SENDER=\"10.0.1.7:5000\" $TARGET=\"127.0.0.1:40000\"\n"
                "TOLVAK MATCH $SENDER=\"10.0.1.9:5000\" $TARGET=\"127.0.0.1:40000\"");
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerMatchReceived) == 2; }));
    NetAddress local = Local(FakeTracker::FreePort(SOCK_DGRAM));
    ASSERT_EQ(Tracker_Probe(session, false, &local), kLibNoErr);
    Drain();
    events.takeMatchEvent = kTrackerNatKindLearned;
    AdvanceMs(5100); // the unanswered probe ends
    Pump(3);
    EXPECT_EQ(events.matchesTaken, 1);
    NetAddress first;
    NetAddress second;
    EXPECT_FALSE(Tracker_TakeMatch(session, &first, &second));
}

TEST_F(Probes, CancelledFromItsOwnCallbackTheProbeIsGone) {
    Login();
    events.cancelOn = true;
    events.cancelEvent = kTrackerNatKindLearned;
    int port = FakeTracker::FreePort(SOCK_STREAM);
    NetAddress local = Local(port);
    ASSERT_EQ(Tracker_Probe(session, true, &local), kLibNoErr);
    Drain();
    server.connectTo(port);
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerNatKindLearned) == 2; }));
    Pump(3);
    EXPECT_EQ(Tracker_Cancel(session, events.seen.back().first), kLibErrNotFound);
    EXPECT_EQ(Tracker_NatKindOfPort(session, true, &local, nullptr), kNatDirect)
        << "the host table still knows the port";
}

TEST_F(Probes, TcpProbeReachedByTheServerIsDirect) {
    Login();
    int port = FakeTracker::FreePort(SOCK_STREAM);
    NetAddress local = Local(port);
    ASSERT_EQ(Tracker_Probe(session, true, &local), kLibNoErr);
    std::string request = Next();
    EXPECT_EQ(request, "TOLVAK PROBE=TCP CXID=\"" + FakeTracker::Field(request, "CXID") +
                           "\" $PORT=" + std::to_string(port) + " ");
    int before = events.count(kTrackerNatKindLearned);
    server.connectTo(port);
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerNatKindLearned) == before + 1; }));
    EXPECT_EQ(Tracker_NatKindOfPort(session, true, &local, nullptr), kNatDirect);
}

TEST_F(Probes, BadAddressesAreRefused) {
    Login();
    NetAddress zero = Local(0);
    EXPECT_EQ(Tracker_Probe(session, false, &zero), kLibErrBadState);
    NetAddress talk;
    NetAddress_SetDDP(&talk, 1, 2, 3, 4);
    EXPECT_EQ(Tracker_Probe(session, false, &talk), kLibErrBadArgument);
}

} // namespace

namespace {

// This machine, as the tests make it look: loopback and one private address.
class WithInterfaces : public TrackerFixture {
protected:
    void SetUp() override {
        TrackerFixture::SetUp();
        OTTesting::SetInterfaces({{"lo", 0x7F000001}, {"eth0", 0xC0A80214}}); // 192.168.2.20
    }
    void TearDown() override {
        OTTesting::SetInterfaces({});
        TrackerFixture::TearDown();
    }
};

struct HostRecordCase {
    const char* name;
    const char* address;
    const char* privates;
    const char* expected;
    NatKind kind;
};

class HostRecords : public WithInterfaces, public ::testing::WithParamInterface<HostRecordCase> {};

TEST_P(HostRecords, PickTheClosestAddress) {
    Login(); // the public address is 127.0.0.1:40000
    const HostRecordCase& c = GetParam();
    Record* record = Record_Create(kRecordExtended);
    Record_AppendCString(record, "$ADDRESS", c.address);
    Record_AppendCString(record, "$PRIVATE", c.privates);
    NetAddress address;
    NatKind kind = 0;
    EXPECT_TRUE(Tracker_ResolveHostRecord(session, record, &address, &kind));
    Record_Dispose(record);
    char text[kNetAddressTextSize];
    NetAddress_ToText(&address, text);
    EXPECT_STREQ(text, c.expected);
    EXPECT_EQ(kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Tracker, HostRecords,
    ::testing::Values(HostRecordCase{"SameSubnet", "127.0.0.1:7000",
                                     "10.0.1.7:5000, 192.168.2.9:5000", "192.168.2.9:5000",
                                     kNatDirect},
                      HostRecordCase{"WiderSubnet", "127.0.0.1:7000",
                                     "10.0.1.7:5000,\t192.168.7.9:5000", "192.168.7.9:5000",
                                     kNatDirect},
                      HostRecordCase{"NoSharedSubnet", "127.0.0.1:7000", "10.0.1.7:5000",
                                     "127.0.0.1:7000", kNatUnknown},
                      HostRecordCase{"OtherPublicHost", "127.0.0.9:7000", "192.168.2.9:5000",
                                     "127.0.0.9:7000", kNatUnknown}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WithInterfaces, HostInsertCarriesWhatTheProbeLearnt) {
    Login();
    int port = FakeTracker::FreePort(SOCK_DGRAM);
    NetAddress local;
    NetAddress_SetInet(&local, UInt16(port), 0);
    ASSERT_EQ(Tracker_Probe(session, false, &local), kLibNoErr);
    Drain();
    std::string answer = "TOLVAK RESULT PROBE $ADDRESS=\"127.0.0.9:6000\"";
    server.sendToPort(port, answer);
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerNatKindLearned) == 2; }));
    server.sendToPort(port, answer, FakeTracker::kProbeHost, 42025);
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerNatKindLearned) == 3; }));
    Drain();
    Record* record = Record_Create(kRecordExtended);
    std::string own = "192.168.2.20:" + std::to_string(port);
    Record_AppendCString(record, "$ADDRESS", own.c_str());
    ASSERT_EQ(Tracker_Insert(session, 900, kTrackerRecordHost, record), kLibNoErr);
    Record_Dispose(record);
    std::string insert = Next();
    EXPECT_EQ(FakeTracker::Field(insert, "$ADDRESS"), "127.0.0.9:6000");
    EXPECT_EQ(FakeTracker::Field(insert, "$NETWORK"), "Consistent");
    EXPECT_NE(FakeTracker::Field(insert, "$PRIVATE").find("192.168.2.20:"), std::string::npos);
    EXPECT_EQ(insert.find(own), std::string::npos);
}

} // namespace
