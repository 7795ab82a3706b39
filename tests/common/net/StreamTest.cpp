// Stream endpoints and the framed message stream over loopback, and sends through the fake.
#include "NetTestSupport.h"
#include "OpenTransport/OTTesting.h"
#include "core/Memory.h"
#include "net/FramedStream.h"

#include <cstring>
#include <string>

namespace {

struct Stream {
    Pool sent, free, receive;
    Events events;
    NetEndpoint* endpoint = nullptr;
    explicit Stream(UInt32 blocks = 4, UInt32 size = 4096) {
        NetPool_Fill(&free, kNetKindStream, blocks, size);
        endpoint = NetStream_Create(kNetProtocolTCP, &events, Events::Callback, &free, &free,
                                    &receive, &receive);
    }
    ~Stream() {
        if (endpoint != nullptr) {
            NetStream_Dispose(endpoint);
        }
    }
    std::string received() {
        std::string text;
        while (Handle h = Net_ReceiveHandle(endpoint, nullptr)) {
            text.append(*h, std::size_t(Handle_GetSize(h)));
            Handle_Dispose(h);
        }
        return text;
    }
};

class Streams : public ::testing::Test {
protected:
    void SetUp() override { StartNetwork(); }
    void TearDown() override { OTTesting::UseFakeEndpoints(false); }

    // Listens on loopback, connects, accepts onto a separate endpoint.
    void Connect(Stream* listener, Stream* client, Stream* acceptor) {
        NetAddress local;
        NetAddress_SetInet(&local, 0, kLoopbackHost);
        ASSERT_EQ(NetStream_Listen(listener->endpoint, &local), kLibNoErr);
        ASSERT_EQ(Net_GetEndpointState(listener->endpoint), 1);
        ASSERT_EQ(NetStream_Connect(client->endpoint, nullptr, &local, 0), kLibNoErr);
        ASSERT_TRUE(IdleUntil([&] { return listener->events.count(kNetEventIncoming) > 0; }));
        UInt32 incoming = 0;
        ASSERT_TRUE(NetStream_GetPending(listener->endpoint, nullptr, nullptr, &incoming));
        EXPECT_EQ(incoming, 1u);
        if (acceptor == nullptr) {
            return;
        }
        ASSERT_EQ(NetStream_Accept(listener->endpoint, acceptor->endpoint), kLibNoErr);
        ASSERT_TRUE(IdleUntil([&] {
            return acceptor->events.count(kNetEventConnected) > 0 &&
                   client->events.count(kNetEventConnected) > 0;
        }));
        EXPECT_EQ(Net_GetEndpointState(listener->endpoint), 1);
    }
};

Handle Text(const std::string& text) {
    return Handle_FromData(text.data(), std::int32_t(text.size()));
}

TEST_F(Streams, ConnectAcceptSendAndOrderlyRelease) {
    Stream listener, client, acceptor;
    Connect(&listener, &client, &acceptor);
    Handle h = Text("hello over tcp");
    ASSERT_EQ(Net_SendHandle(client.endpoint, nullptr, h), kLibNoErr);
    std::string got;
    ASSERT_TRUE(IdleUntil([&] { return (got += acceptor.received()) == "hello over tcp"; }));
    ASSERT_EQ(NetStream_Release(client.endpoint), kLibNoErr);
    ASSERT_TRUE(IdleUntil([&] { return acceptor.events.count(kNetEventRemoteRelease) > 0; }));
    EXPECT_EQ(Net_GetEndpointState(acceptor.endpoint), 6);
    EXPECT_EQ(NetStream_Release(acceptor.endpoint), kNetErrBadState);
    NetAddress local, remote;
    ASSERT_EQ(NetStream_GetAddresses(acceptor.endpoint, &local, &remote), kLibNoErr);
    UInt32 host = 0;
    NetAddress_GetInet(&remote, nullptr, &host);
    EXPECT_EQ(host, kLoopbackHost);
    NetStream_Close(acceptor.endpoint, true);
    EXPECT_EQ(Net_GetEndpointState(acceptor.endpoint), 0);
    EXPECT_EQ(acceptor.events.last(), kNetEventClosed);
    Handle_Dispose(h);
}

TEST_F(Streams, AbortiveCloseDisconnectsThePeer) {
    Stream listener, client, acceptor;
    Connect(&listener, &client, &acceptor);
    NetStream_Close(client.endpoint, false);
    ASSERT_TRUE(IdleUntil([&] { return acceptor.events.count(kNetEventDisconnected) > 0; }));
    EXPECT_EQ(Net_GetEndpointState(acceptor.endpoint), 8);
    Handle h = Text("late");
    EXPECT_EQ(Net_SendHandle(acceptor.endpoint, nullptr, h), kNetErrBadState);
    Handle_Dispose(h);
}

TEST_F(Streams, RejectedConnectionReachesTheCallerAsDisconnect) {
    Stream listener, client;
    Connect(&listener, &client, nullptr);
    ASSERT_EQ(NetStream_Accept(listener.endpoint, nullptr), kLibNoErr);
    EXPECT_EQ(Net_GetEndpointState(listener.endpoint), 1);
    ASSERT_TRUE(IdleUntil([&] { return client.events.count(kNetEventDisconnected) > 0; }));
    EXPECT_EQ(Net_GetEndpointState(client.endpoint), 8);
    NetStream_Close(listener.endpoint, false);
    EXPECT_EQ(Net_GetEndpointState(listener.endpoint), 0);
    // The same provider listens again after its close.
    NetAddress local;
    NetAddress_SetInet(&local, 0, kLoopbackHost);
    EXPECT_EQ(NetStream_Listen(listener.endpoint, &local), kLibNoErr);
}

TEST_F(Streams, ConnectToAClosedPortEndsDisconnected) {
    NetAddress nobody;
    {
        Stream gone;
        NetAddress_SetInet(&nobody, 0, kLoopbackHost);
        ASSERT_EQ(NetStream_Listen(gone.endpoint, &nobody), kLibNoErr);
    }
    Stream client;
    ASSERT_EQ(NetStream_Connect(client.endpoint, nullptr, &nobody, 0), kLibNoErr);
    ASSERT_TRUE(IdleUntil([&] { return client.events.count(kNetEventDisconnected) > 0; }));
    EXPECT_EQ(Net_GetEndpointState(client.endpoint), 8);
    EXPECT_EQ(NetStream_Release(client.endpoint), kNetErrBadState);
}

TEST_F(Streams, PartialSendKeepsTheRestHeldUntilGoData) {
    OTTesting::UseFakeEndpoints(true, OTTesting::FakeScript{-1, 0, 1000});
    Stream client;
    NetAddress server;
    NetAddress_SetInet(&server, 42024, kLoopbackHost);
    ASSERT_EQ(NetStream_Connect(client.endpoint, nullptr, &server, 0), kLibNoErr);
    ASSERT_TRUE(IdleUntil([&] { return client.events.count(kNetEventConnected) > 0; }));
    std::string data(4096, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = char('A' + i % 26);
    }
    Handle h = Text(data);
    ASSERT_EQ(Net_SendHandle(client.endpoint, nullptr, h), kLibNoErr);
    UInt32 blocks = 0;
    UInt32 bytes = 0;
    ASSERT_TRUE(NetStream_GetPending(client.endpoint, &blocks, &bytes, nullptr));
    EXPECT_EQ(bytes, 3096u);
    EXPECT_EQ(client.events.count(kNetEventSent), 0);
    auto* fake = OTTesting::FakeOf(static_cast<EndpointRef>(client.endpoint->lock.provider));
    ASSERT_NE(fake, nullptr);
    fake->goData();
    EXPECT_EQ(client.events.count(kNetEventSent), 1);
    std::string wire;
    for (const auto& sent : fake->sent()) {
        wire.append(sent.bytes.begin(), sent.bytes.end());
    }
    EXPECT_EQ(wire, data); // 1,000 bytes, then the other 3,096, in order
    fake->loseProvider();
    EXPECT_EQ(client.events.count(kNetEventProviderLost), 1);
    Handle_Dispose(h);
}

TEST_F(Streams, SendHandleSpreadsOverBlocksInOrder) {
    OTTesting::UseFakeEndpoints(true);
    Stream client(2, 4096);
    NetAddress server;
    NetAddress_SetInet(&server, 42024, kLoopbackHost);
    ASSERT_EQ(NetStream_Connect(client.endpoint, nullptr, &server, 0), kLibNoErr);
    ASSERT_TRUE(IdleUntil([&] { return client.events.count(kNetEventConnected) > 0; }));
    Handle empty = Handle_New(0);
    EXPECT_EQ(Net_SendHandle(client.endpoint, nullptr, empty), kLibNoErr);
    Handle h = Handle_NewClear(5000);
    ASSERT_EQ(Net_SendHandle(client.endpoint, nullptr, h), kLibNoErr);
    auto* fake = OTTesting::FakeOf(static_cast<EndpointRef>(client.endpoint->lock.provider));
    std::vector<std::size_t> sizes;
    for (const auto& sent : fake->sent()) {
        sizes.push_back(sent.bytes.size());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4096, 904}));
    Handle tooBig = Handle_NewClear(9000);
    EXPECT_EQ(Net_SendHandle(client.endpoint, nullptr, tooBig), kLibErrNoMemory);
    EXPECT_EQ(BlockQueue_Count(&client.free), 2u);
    for (Handle x : {empty, h, tooBig}) {
        Handle_Dispose(x);
    }
}

// The framed stream, fed directly: blocks put into its input as the endpoint would.
struct Framed {
    Pool sent, free, frames, expedited;
    Events events;
    NetEndpoint* endpoint = nullptr;
    Framed(FrameRule rule, UInt32 capacity, UInt32 spare) {
        NetPool_Fill(&free, kNetKindStream, spare, capacity);
        endpoint = FramedStream_Open(kNetProtocolTCP, &events, Events::Callback, rule, &sent, &free,
                                     &frames, &expedited);
        capacityOfBlocks = capacity;
    }
    ~Framed() { NetStream_Dispose(endpoint); }
    void arrive(const std::string& bytes) {
        BlockQueue* input = nullptr;
        Net_GetStreamQueues(endpoint, nullptr, nullptr, &input, nullptr);
        auto* block = reinterpret_cast<NetStreamBlock*>(
            Ptr_NewClear(std::int32_t(sizeof(NetStreamBlock) + capacityOfBlocks)));
        block->capacity = capacityOfBlocks;
        block->length = UInt32(bytes.size());
        std::memcpy(NetBlock_Data(block), bytes.data(), bytes.size());
        BlockQueue_Put(input, block);
        raise(kNetEventData);
    }
    void raise(UInt32 event) {
        NetNotifyProc callback = nullptr;
        void* refcon = nullptr;
        Net_GetEndpointCallback(endpoint, &callback, &refcon);
        callback(endpoint, refcon, event);
    }
    std::vector<std::string> taken() {
        std::vector<std::string> out;
        while (auto* block = static_cast<NetStreamBlock*>(BlockQueue_Get(&frames))) {
            out.emplace_back(reinterpret_cast<char*>(NetBlock_Data(block)), block->length);
            BlockQueue_Put(&free, block);
        }
        return out;
    }
    UInt32 capacityOfBlocks;
};

struct FrameCase {
    const char* name;
    SInt32 rule;
    UInt32 capacity;
    std::vector<std::string> arrivals;
    bool disconnect;
    std::vector<std::string> frames;
};

class Framing : public Streams, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(Framing, CutsAndJoinsBlocksIntoFrames) {
    const FrameCase& c = GetParam();
    Framed f(FrameRule{c.rule, nullptr}, c.capacity, 8);
    for (const std::string& bytes : c.arrivals) {
        f.arrive(bytes);
    }
    if (c.disconnect) {
        f.raise(kNetEventDisconnected);
        EXPECT_EQ(f.events.count(kNetEventDisconnected), 1);
    }
    EXPECT_EQ(f.taken(), c.frames);
}

using S = std::string;
INSTANTIATE_TEST_SUITE_P(
    Rules, Framing,
    ::testing::Values(
        FrameCase{"LineTwoInOneBlock", -1, 100, {"AB\r\nCD\n"}, false, {"AB\r\n", "CD\n"}},
        FrameCase{
            "LineCrEndsAtBlockEnd", -1, 100, {"AB\r", "\nCD\n"}, false, {"AB\r", "\n", "CD\n"}},
        FrameCase{"CRLFLineKeepsLoneCR", -2, 100, {"X\rY\r\n"}, false, {"X\rY\r\n"}},
        FrameCase{"StringsAndFlush",
                  -3,
                  100,
                  {S("ab\0cd\0", 6), "abc"},
                  true,
                  {S("ab\0", 3), S("cd\0", 3), "abc"}},
        FrameCase{"RecordWaitsForItsLength",
                  -5,
                  100,
                  {S("\0\0\0\x0A"
                     "ab",
                     6),
                   "cdef"},
                  false,
                  {S("\0\0\0\x0A"
                     "abcdef",
                     10)}},
        FrameCase{"RecordShortPrefixReadsAsFour",
                  -5,
                  100,
                  {S("\0\0\0\x02"
                     "zz",
                     6)},
                  false,
                  {S("\0\0\0\x02", 4)}},
        FrameCase{"WholeBlocksLastOnFlush",
                  0,
                  100,
                  {S(100, 'a'), S(100, 'b'), S(50, 'c')},
                  true,
                  {S(100, 'a'), S(100, 'b'), S(50, 'c')}},
        FrameCase{"LongLineInPieces",
                  -1,
                  100,
                  {S(100, 'x'), S(100, 'y'), S(49, 'z') + "\n"},
                  false,
                  {S(100, 'x'), S(100, 'y'), S(49, 'z') + "\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Streams, StalledFramesHoldTheDisconnectUntilThePoolIsRefilled) {
    Framed f(FrameRule{kFrameRuleLine, nullptr}, 100, 0);
    f.arrive("one\ntwo\nthree\n");
    EXPECT_EQ(f.events.count(kNetEventBuffersNeeded), 1);
    EXPECT_EQ(Net_GetEndpointState(f.endpoint), 4); // reads as connected while stalled
    f.raise(kNetEventDisconnected);
    EXPECT_EQ(f.events.count(kNetEventDisconnected), 0);
    NetPool_Fill(&f.free, kNetKindStream, 4, 100);
    f.raise(kNetEventIdle);
    EXPECT_EQ(f.taken(), (std::vector<std::string>{"one\n", "two\n", "three\n"}));
    EXPECT_EQ(f.events.last(), kNetEventDisconnected);
    EXPECT_EQ(f.events.count(kNetEventBuffersNeeded), 1);
}

} // namespace
