// A session on a datagram endpoint that the calling program owns and feeds.
#include "TrackerFixture.h"

#include "core/BlockQueue.h"

namespace {

class CallerEndpoint : public TrackerFixture {
protected:
    void SetUp() override {
        TrackerFixture::SetUp();
        BlockQueue_Init(&mFree);
        BlockQueue_Init(&mReceive);
        ASSERT_EQ(NetPool_Fill(&mFree, kNetKindDgram, 16, 2048), kLibNoErr);
        mEndpoint = NetDgram_Create(kNetProtocolTCP, nullptr, nullptr, &mFree, &mFree, &mReceive,
                                    &mReceive);
        ASSERT_NE(mEndpoint, nullptr);
        ASSERT_EQ(NetDgram_Open(mEndpoint, nullptr), kLibNoErr);
        NetAddress address;
        NetAddress_SetInet(&address, UInt16(server.port), FakeTracker::kLoopback);
        ASSERT_EQ(Tracker_ConnectOnEndpoint(&session, &events, SeenEvents::Callback, mEndpoint,
                                            &address, "GAME", "", ""),
                  kLibNoErr);
    }
    void TearDown() override {
        TrackerFixture::TearDown();
        NetDgram_Close(mEndpoint, false);
        NetDgram_Dispose(mEndpoint);
        NetPool_Free(&mReceive);
        NetPool_Free(&mFree);
    }
    // What the owner of the endpoint does with each datagram: offer it to the tracker first.
    void Feed() {
        while (auto* block = static_cast<NetDgramBlock*>(BlockQueue_Get(&mReceive))) {
            Tracker_EndpointHooks()->datagramIntake(mEndpoint, NetBlock_Data(block), block->length,
                                                    &block->address);
            BlockQueue_Put(&mFree, block);
        }
    }
    std::string NextOf(FakeTracker& tracker) {
        return tracker.next([&] {
            Pump();
            Feed();
        });
    }

    // Everything that came while the owner made as many passes as a wait for one request.
    std::vector<std::string> DrainOf(FakeTracker& tracker) {
        return tracker.drain(
            [&] {
                Pump();
                Feed();
            },
            400);
    }

    FakeTracker probe{false, FakeTracker::kProbeHost};
    NetEndpoint* mEndpoint = nullptr;
    BlockQueue mFree{};
    BlockQueue mReceive{};
};

TEST_F(CallerEndpoint, LoginAsksForUdpProbesAndTheProbeAddressClassifies) {
    EXPECT_TRUE(Tracker_EndpointHooks()->usesEndpoint(mEndpoint));
    EXPECT_EQ(NextOf(server), "TOLVAK HELLO PROBE=UDP $KIND=GAME ");
    server.send("TOLVAK RESULT HELLO $HOSTID=3 $ADDRESS=\"127.0.0.1:40000\" $PROBE=\"127.0.0.2:" +
                std::to_string(probe.port) + "\"");
    EXPECT_EQ(NextOf(probe), "TOLVAK PROBE=UDP SIMPLE");
    EXPECT_EQ(NextOf(probe), "TOLVAK PROBE=UDP SIMPLE");
    EXPECT_EQ(events.count(kTrackerConnected), 1);
    probe.send("TOLVAK RESULT PROBE $ADDRESS=\"127.0.0.1:40000\"");
    for (int i = 0; i < 50 && events.count(kTrackerNatKindLearned) < 2; ++i) {
        Pump();
        Feed();
    }
    EXPECT_STREQ(Tracker_NatKindName(session, ""), "Consistent");
}

TEST_F(CallerEndpoint, DroppedSessionWaitsForItsOwner) {
    NextOf(server);
    AdvanceMs(10100);
    Pump(3);
    EXPECT_EQ(Tracker_GetStatus(session, nullptr, nullptr), 0u);
    AdvanceMs(7200u * 1000u);
    EXPECT_TRUE(DrainOf(server).empty());
    EXPECT_EQ(Tracker_GetStatus(session, nullptr, nullptr), 0u);
}

} // namespace
