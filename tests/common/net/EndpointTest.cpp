// Datagram and resolver endpoints over loopback, and the front end's local addresses.
#include "Carbon/EventLoopTimer.h"
#include "Carbon/Gestalt.h"
#include "NetTestSupport.h"
#include "OpenTransport/OTTesting.h"
#include "core/Memory.h"
#include "net/Net.h"
#include "net/TrackerVersion.h"

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace {

class Endpoints : public ::testing::Test {
protected:
    void SetUp() override { StartNetwork(); }
    void TearDown() override {
        OTTesting::UseFakeEndpoints(false);
        OTTesting::SetNameLookup(nullptr);
        OTTesting::SetInterfaces({});
    }
};

struct Dgram {
    Pool sent, free, receive;
    NetEndpoint* endpoint = nullptr;
    NetAddress local{};
    explicit Dgram(NetNotifyProc callback = nullptr, void* refcon = nullptr, UInt32 size = 2048) {
        NetPool_Fill(&free, kNetKindDgram, 4, size);
        endpoint =
            NetDgram_Create(kNetProtocolTCP, refcon, callback, &sent, &free, &receive, &receive);
        NetAddress_SetInet(&local, 0, kLoopbackHost);
    }
    ~Dgram() { NetDgram_Dispose(endpoint); }
    OSStatus open() { return NetDgram_Open(endpoint, &local); }
};

Handle Text(const std::string& text) {
    return Handle_FromData(text.data(), std::int32_t(text.size()));
}

TEST_F(Endpoints, DatagramEchoCarriesBytesAndSource) {
    std::uint32_t bits = 0;
    Dgram a(Net_EventBitsCallback(), &bits);
    EXPECT_EQ(bits, 0x3u); // created, closed
    Dgram b;
    ASSERT_EQ(a.open(), kLibNoErr);
    ASSERT_EQ(b.open(), kLibNoErr);
    UInt16 port = 0;
    NetAddress_GetInet(&a.local, &port, nullptr);
    EXPECT_NE(port, 0); // the caller's buffer holds the bound port
    Handle ping = Text("ping");
    ASSERT_EQ(Net_SendHandle(a.endpoint, &b.local, ping), kLibNoErr);
    EXPECT_NE(bits & (1u << kNetEventSent), 0u);
    NetAddress from;
    Handle got = nullptr;
    ASSERT_TRUE(IdleUntil([&] { return (got = Net_ReceiveHandle(b.endpoint, &from)) != nullptr; }));
    EXPECT_EQ(std::string(*got, Handle_GetSize(got)), "ping");
    EXPECT_TRUE(NetAddress_Equal(&from, &a.local));
    ASSERT_EQ(Net_SendHandle(b.endpoint, &from, got), kLibNoErr);
    Handle echo = nullptr;
    ASSERT_TRUE(
        IdleUntil([&] { return (echo = Net_ReceiveHandle(a.endpoint, nullptr)) != nullptr; }));
    EXPECT_EQ(std::string(*echo, Handle_GetSize(echo)), "ping");
    EXPECT_NE(bits & (1u << kNetEventData), 0u);
    for (Handle h : {ping, got, echo}) {
        Handle_Dispose(h);
    }
}

TEST_F(Endpoints, DatagramLargerThanABlockIsRefusedWhole) {
    Dgram a;
    ASSERT_EQ(a.open(), kLibNoErr);
    Handle big = Handle_NewClear(3000);
    EXPECT_EQ(Net_SendHandle(a.endpoint, &a.local, big), kLibErrBadArgument);
    EXPECT_EQ(BlockQueue_Count(&a.free), 4u); // the block went back to the pool
    Handle_Dispose(big);
}

TEST_F(Endpoints, CallsOnClosedOrWrongEndpointsAreRefused) {
    Dgram a;
    NetDgramBlock* block = static_cast<NetDgramBlock*>(BlockQueue_Get(&a.free));
    EXPECT_EQ(NetDgram_Send(a.endpoint, block), kNetErrBadState);
    BlockQueue_Put(&a.free, block);
    NetAddress out;
    EXPECT_EQ(NetDgram_GetLocalAddress(a.endpoint, &out), kNetErrBadState);
    EXPECT_EQ(NetDgram_Control(a.endpoint, nullptr, 0x1234, 0), kLibErrUnsupported);
    EXPECT_EQ(Net_WaitForData(a.endpoint, 5), 1); // closed: at once
    Pool results, free;
    NetEndpoint* resolver = NetNameSvc_Create(kNetProtocolTCP, nullptr, nullptr, &results, &free);
    Handle h = Text("x");
    EXPECT_EQ(Net_SendHandle(resolver, &out, h), kLibErrBadArgument);
    EXPECT_EQ(Net_ReceiveHandle(resolver, nullptr), nullptr);
    Handle_Dispose(h);
    NetNameSvc_Dispose(resolver);
}

TEST_F(Endpoints, ARefusedDatagramComesBackAsSentAndItsErrorIsTakenOnce) {
    Events events;
    Dgram a(Events::Callback, &events);
    ASSERT_EQ(a.open(), kLibNoErr);
    EXPECT_EQ(NetDgram_TakeSendError(a.endpoint), kLibNoErr);
    auto* block = static_cast<NetDgramBlock*>(BlockQueue_Get(&a.free));
    block->length = 10;
    NetAddress_SetInet(&block->address, 0, kLoopbackHost); // no datagram goes to port 0
    ASSERT_EQ(NetDgram_Send(a.endpoint, block), kLibNoErr);
    EXPECT_EQ(events.count(kNetEventSent), 1);
    EXPECT_EQ(BlockQueue_Get(&a.sent), block);
    UInt32 blocks = 0;
    UInt32 bytes = 0;
    EXPECT_FALSE(NetDgram_GetPending(a.endpoint, &blocks, &bytes));
    EXPECT_NE(NetDgram_TakeSendError(a.endpoint), kLibNoErr);
    EXPECT_EQ(NetDgram_TakeSendError(a.endpoint), kLibNoErr);
    BlockQueue_Put(&a.free, block);
}

TEST_F(Endpoints, ErrorReportNamesTheUnreachableAddress) {
    Events events;
    Dgram a(Events::Callback, &events);
    ASSERT_EQ(NetDgram_Control(a.endpoint, nullptr, kNetControlErrorReports, 1), kLibNoErr);
    ASSERT_EQ(a.open(), kLibNoErr);
    NetAddress nobody;
    {
        Dgram gone;
        ASSERT_EQ(gone.open(), kLibNoErr);
        nobody = gone.local;
    }
    Handle h = Text("x");
    ASSERT_EQ(Net_SendHandle(a.endpoint, &nobody, h), kLibNoErr);
    ASSERT_TRUE(IdleUntil([&] { return events.count(kNetEventErrorReport) > 0; }));
    NetAddress reported;
    ASSERT_TRUE(NetDgram_GetErrorAddress(a.endpoint, &reported));
    EXPECT_TRUE(NetAddress_Equal(&reported, &nobody));
    EXPECT_FALSE(NetDgram_GetErrorAddress(a.endpoint, &reported));
    Handle_Dispose(h);
}

TEST_F(Endpoints, TimeToLiveControlReadsAndSets) {
    Dgram a;
    ASSERT_EQ(a.open(), kLibNoErr);
    UInt32 ttl = 0;
    ASSERT_EQ(NetDgram_Control(a.endpoint, &ttl, kNetControlTimeToLive, 300), kLibNoErr);
    EXPECT_GT(ttl, 0u);
    ASSERT_EQ(NetDgram_Control(a.endpoint, &ttl, kNetControlTimeToLive, 0), kLibNoErr);
    EXPECT_EQ(ttl, 255u); // the request of 300 was capped
    NetAddress broadcast;
    ASSERT_EQ(NetDgram_Control(a.endpoint, &broadcast, kNetControlBroadcastAddress, 0), kLibNoErr);
    EXPECT_TRUE(NetAddress_IsEmpty(&broadcast));
}

TEST_F(Endpoints, FlowControlHoldsTheSecondBlockUntilGoData) {
    OTTesting::UseFakeEndpoints(true, OTTesting::FakeScript{1, -1, 0});
    Events events;
    Dgram a(Events::Callback, &events);
    ASSERT_EQ(a.open(), kLibNoErr);
    for (UInt32 length : {100u, 200u, 300u}) {
        auto* block = static_cast<NetDgramBlock*>(BlockQueue_Get(&a.free));
        block->length = length;
        NetAddress_Copy(&block->address, &a.local);
        ASSERT_EQ(NetDgram_Send(a.endpoint, block), kLibNoErr);
    }
    UInt32 blocks = 0;
    UInt32 bytes = 0;
    ASSERT_TRUE(NetDgram_GetPending(a.endpoint, &blocks, &bytes));
    EXPECT_EQ(blocks, 2u);
    EXPECT_EQ(bytes, 500u);
    EXPECT_EQ(events.count(kNetEventSent), 1);
    auto* fake = OTTesting::FakeOf(static_cast<EndpointRef>(a.endpoint->lock.provider));
    ASSERT_NE(fake, nullptr);
    fake->goData();
    EXPECT_EQ(events.count(kNetEventSent), 3);
    std::vector<std::size_t> sizes;
    for (const auto& sent : fake->sent()) {
        sizes.push_back(sent.bytes.size());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{100, 200, 300}));
    EXPECT_FALSE(NetDgram_GetPending(a.endpoint, &blocks, &bytes));
    fake->loseProvider();
    EXPECT_EQ(events.count(kNetEventProviderLost), 1);
    EXPECT_EQ(Net_GetEndpointState(a.endpoint), kNetStateClosed);
}

TEST_F(Endpoints, LocalAddressesAreUniqueAndEndWithLoopback) {
    OTTesting::SetInterfaces({{"eth0", 0x0A000002}, {"eth1", 0x0A000003}, {"eth1", 0x0A000002}});
    NetAddress addresses[4];
    ASSERT_EQ(Net_GetLocalAddresses(0, addresses, 4), 3u);
    UInt32 host = 0;
    NetAddress_GetInet(&addresses[0], nullptr, &host);
    EXPECT_EQ(host, 0x0A000002u);
    NetAddress_GetInet(&addresses[2], nullptr, &host);
    EXPECT_EQ(host, kLoopbackHost);
    EXPECT_TRUE(NetAddress_IsEmpty(&addresses[3]));
    EXPECT_EQ(Net_GetLocalAddresses(0, addresses, 1), 3u);
    EXPECT_EQ(Net_GetLocalAddresses(1, addresses, 1), 0u); // no AppleTalk
    EXPECT_EQ(Net_GetFirstLocalAddress(1, addresses), kNetErrNoAddress);
    EXPECT_TRUE(Net_IsTransportConfigured(0));
    EXPECT_FALSE(Net_IsTransportAvailable(1));
}

TEST_F(Endpoints, UniqueNamesKeepTheRestOfTheName) {
    char out[256];
    OTNet_MakeUniqueName("Studio:Sonarel@*", out, 0);
    EXPECT_STREQ(out, "Studio:Sonarel@*");
    OTNet_MakeUniqueName("Studio:Sonarel@*", out, 2);
    ASSERT_EQ(std::strlen(out), std::strlen("Studio-0000:Sonarel@*"));
    EXPECT_EQ(std::string(out, 7), "Studio-");
    EXPECT_STREQ(out + 11, ":Sonarel@*");
    OTNet_MakeUniqueName("Plain", out, 1);
    EXPECT_EQ(std::strlen(out), 10u);
    std::string longName(400, 'n');
    OTNet_MakeUniqueName(longName.c_str(), out, 3);
    EXPECT_EQ(std::strlen(out), 255u);
}

struct StartCase {
    const char* name;
    SInt32 version; // 0: the transport's own
    UInt32 mask;
    OSStatus status;
};

class Start : public Endpoints, public ::testing::WithParamInterface<StartCase> {};

TEST_P(Start, StartsOnlyWhatThisSystemHas) {
    Net_ResetForTesting();
    if (GetParam().version != 0) {
        Carbon::GestaltTesting::SetAnswer(gestaltOpenTptVersions, GetParam().version);
    }
    EXPECT_EQ(Net_Initialize(GetParam().mask), GetParam().status);
    Carbon::GestaltTesting::ResetAnswers();
    EXPECT_EQ(Net_StartedMask() & kNetFamilyAppleTalk, 0u);
    Net_ResetForTesting();
    ASSERT_EQ(Net_Initialize(kNetFamilyTCP), kLibNoErr);
}

INSTANTIATE_TEST_SUITE_P(
    Families, Start,
    ::testing::Values(StartCase{"TCP", 0, kNetFamilyTCP, kLibNoErr},
                      StartCase{"TooOldTransport", 0x01100000, kNetFamilyTCP, kNetErrNoTransport},
                      StartCase{"AppleTalkAbsent", 0, kNetFamilyAppleTalk, kNetErrNoTransport},
                      StartCase{"UnknownFamily", 0, 4, kNetErrNoTransport},
                      StartCase{"NothingBeforeAnyStart", 0, 0, kNetErrNoTransport}),
    [](const auto& info) { return std::string(info.param.name); });

// The main loop's timers, as a host sees them.
class CountingTimerHost : public Carbon::EventLoopTimerHost {
public:
    std::uint64_t addTimer(double, double, std::function<void()>) override {
        live.insert(++next);
        return next;
    }
    void removeTimer(std::uint64_t id) override { live.erase(id); }
    void rescheduleTimer(std::uint64_t, double) override {}
    std::set<std::uint64_t> live;
    std::uint64_t next = 0;
};

// The same, keeping each timer's callback so that a test fires them as the main loop would.
class FiringTimerHost : public CountingTimerHost {
public:
    std::uint64_t addTimer(double first, double period, std::function<void()> fire) override {
        std::uint64_t id = CountingTimerHost::addTimer(first, period, nullptr);
        fires[id] = std::move(fire);
        return id;
    }
    void removeTimer(std::uint64_t id) override {
        CountingTimerHost::removeTimer(id);
        fires.erase(id);
    }
    void fireAll() {
        auto copy = fires;
        for (auto& [id, fire] : copy) {
            if (fires.count(id) != 0) {
                fire();
            }
        }
    }
    std::map<std::uint64_t, std::function<void()>> fires;
};

TEST_F(Endpoints, AStartAfterTheFirstKeepsTheIdleTimerAndTheExitHandling) {
    CountingTimerHost host;
    Carbon::SetMainEventLoopTimerHost(&host);
    ASSERT_EQ(Net_Initialize(kNetFamilyTCP), kLibNoErr);
    ASSERT_EQ(Net_Initialize(kNetFamilyTCP), kLibNoErr);
    EXPECT_EQ(host.live.size(), 1u); // the library's idle timer, once
    Carbon::SetMainEventLoopTimerHost(nullptr);
}

// A program with nothing open is not woken by the idle timer; an endpoint made arms it again.
TEST_F(Endpoints, TheIdleTimerRestsWhileNoEndpointExistsAndRunsForANewOne) {
    Tracker_ResetVersionQuery(); // another test's version query may still be open
    FiringTimerHost host;
    Carbon::SetMainEventLoopTimerHost(&host);
    ASSERT_EQ(host.live.size(), 1u);
    host.fireAll();
    EXPECT_TRUE(host.live.empty()) << "the idle timer went on with nothing to idle";
    {
        Dgram a;
        EXPECT_EQ(host.live.size(), 1u) << "a new endpoint left the idle timer at rest";
        ASSERT_EQ(a.open(), kLibNoErr);
        host.fireAll();
        EXPECT_EQ(host.live.size(), 1u) << "the idle timer rested while an endpoint was open";
    }
    host.fireAll();
    EXPECT_TRUE(host.live.empty());
    Library_WakeIdle(); // as the next program to use the library finds it
    Carbon::SetMainEventLoopTimerHost(nullptr);
}

struct ResolveCase {
    const char* name;
    const char* text;
    UInt32 host;
    UInt16 port;
    OSStatus status;
};

class Resolve : public Endpoints, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(Resolve, GivesHostAndPort) {
    OTTesting::SetNameLookup([](const std::string& name, InetHost* hosts) {
        if (name == "localhost") {
            hosts[0] = kLoopbackHost;
            return 1;
        }
        return 0; // every other name is unknown, and no lookup leaves the machine
    });
    NetAddress out;
    EXPECT_EQ(Net_ResolveName(kNetProtocolTCP, GetParam().text, &out), GetParam().status);
    UInt16 port = 0;
    UInt32 host = 0;
    NetAddress_GetInet(&out, &port, &host);
    EXPECT_EQ(host, GetParam().host);
    EXPECT_EQ(port, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Resolve,
    ::testing::Values(ResolveCase{"DottedWithColon", "10.1.2.3:8080", 0x0A010203, 8080, 0},
                      ResolveCase{"DottedWithComma", "10.1.2.3,8080", 0x0A010203, 8080, 0},
                      ResolveCase{"DottedWithBlank", "10.1.2.3 8080", 0x0A010203, 8080, 0},
                      ResolveCase{"DottedWithoutPort", "10.1.2.3", 0x0A010203, 0, 0},
                      ResolveCase{"Localhost", "localhost:42024", kLoopbackHost, 42024, 0},
                      ResolveCase{"UnknownName", "nowhere.invalid:1", 0, 0, kNetErrNoAddress}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Endpoints, OverlongNamesAreRefused) {
    std::string name(300, 'a');
    NetAddress out;
    EXPECT_EQ(Net_ResolveName(kNetProtocolTCP, name.c_str(), &out), kLibErrBadArgument);
    EXPECT_TRUE(NetAddress_IsEmpty(&out));
}

TEST_F(Endpoints, ResolverRequestsAnswerInOrderWithEvents) {
    OTTesting::SetNameLookup([](const std::string& name, InetHost* hosts) {
        hosts[0] = name == "one" ? 0x01010101 : 0x02020202;
        hosts[1] = 0x03030303;
        hosts[2] = 0x04040404;
        return 3;
    });
    Events events;
    Pool results, free;
    NetPool_Fill(&free, kNetKindResolver, 4, 0);
    NetEndpoint* r = NetNameSvc_Create(kNetProtocolTCP, &events, Events::Callback, &results, &free);
    ASSERT_EQ(NetNameSvc_Open(r), kLibNoErr);
    ASSERT_EQ(NetNameSvc_Control(r, nullptr, kNetControlResultLimit, 2), kLibNoErr);
    NetResolverBlock first{};
    NetResolverBlock second{};
    std::strcpy(first.name, "one:7");
    std::strcpy(second.name, "two");
    ASSERT_EQ(NetNameSvc_ResolveName(r, &first), kLibNoErr);
    ASSERT_EQ(NetNameSvc_ResolveName(r, &second), kLibNoErr);
    ASSERT_TRUE(IdleUntil([&] { return events.count(kNetEventRequestDone) == 2; }));
    std::vector<UInt32> hosts;
    while (auto* block = static_cast<NetResolverBlock*>(BlockQueue_Get(&results))) {
        UInt32 host = 0;
        NetAddress_GetInet(&block->address, nullptr, &host);
        hosts.push_back(host);
        if (block != &first && block != &second) {
            BlockQueue_Put(&free, block);
        }
    }
    EXPECT_EQ(hosts, (std::vector<UInt32>{0x01010101, 0x03030303, 0x02020202, 0x03030303}));
    EXPECT_EQ(events.count(kNetEventResult), 4);
    NetNameSvc_Dispose(r);
}

} // namespace
