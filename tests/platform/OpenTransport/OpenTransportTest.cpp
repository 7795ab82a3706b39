// The transport over loopback sockets (127.0.0.1 only) and the scripted fake.
#include "OpenTransport/OTTesting.h"
#include "OpenTransport/OpenTransportProviders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr InetHost kLoopback = 0x7F000001;

// Collects the events of one provider; waits are bounded by event arrival, not by time slept.
struct EventLog {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<OTEventCode> events;

    static void Notify(void* context, OTEventCode code, OTResult, void*) {
        auto* log = static_cast<EventLog*>(context);
        std::lock_guard<std::mutex> lock(log->mutex);
        log->events.push_back(code);
        log->arrived.notify_all();
    }
    bool waitFor(OTEventCode code) {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(10), [&] {
            for (OTEventCode seen : events) {
                if (seen == code) {
                    return true;
                }
            }
            return false;
        });
    }
    int count(OTEventCode code) {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        for (OTEventCode seen : events) {
            n += seen == code ? 1 : 0;
        }
        return n;
    }
};

EndpointRef Open(const char* kind) {
    OSStatus error = -1;
    EndpointRef ref =
        OTOpenEndpointInContext(OTCreateConfiguration(kind), 0, nullptr, &error, nullptr);
    EXPECT_EQ(error, kOTNoError);
    return ref;
}

InetAddress Bind(EndpointRef ref, UInt32 queueLength = 0) {
    InetAddress wanted{};
    OTInitInetAddress(&wanted, 0, kLoopback);
    InetAddress bound{};
    TBind request{{sizeof wanted, sizeof wanted, reinterpret_cast<UInt8*>(&wanted)}, queueLength};
    TBind returned{{sizeof bound, 0, reinterpret_cast<UInt8*>(&bound)}, 0};
    EXPECT_EQ(OTBind(ref, &request, &returned), kOTNoError);
    return bound;
}

void Async(EndpointRef ref, EventLog* log) {
    ASSERT_EQ(OTInstallNotifier(ref, EventLog::Notify, log), kOTNoError);
    ASSERT_EQ(OTSetAsynchronous(ref), kOTNoError);
}

class OpenTransport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(InitOpenTransportInContext(kInitOTForApplicationMask, nullptr), 0);
    }
    void TearDown() override {
        OTTesting::UseFakeEndpoints(false);
        OTTesting::SetNameLookup(nullptr);
        OTTesting::SetInterfaces({});
    }
};

TEST_F(OpenTransport, DatagramArrivesWithItsSourceAndRaisesData) {
    EndpointRef a = Open("udp");
    EndpointRef b = Open("udp");
    InetAddress aAddress = Bind(a);
    InetAddress bAddress = Bind(b);
    EventLog log;
    Async(b, &log);
    char text[] = "ping";
    TUnitData out{{sizeof bAddress, sizeof bAddress, reinterpret_cast<UInt8*>(&bAddress)},
                  {0, 0, nullptr},
                  {4, 4, reinterpret_cast<UInt8*>(text)}};
    ASSERT_EQ(OTSndUData(a, &out), kOTNoError);
    ASSERT_TRUE(log.waitFor(T_DATA));
    InetAddress from{};
    char buffer[16] = {};
    TUnitData in{{sizeof from, 0, reinterpret_cast<UInt8*>(&from)},
                 {0, 0, nullptr},
                 {sizeof buffer, 0, reinterpret_cast<UInt8*>(buffer)}};
    OTFlags flags = 0;
    ASSERT_EQ(OTRcvUData(b, &in, &flags), kOTNoError);
    EXPECT_EQ(std::string(buffer, in.udata.len), "ping");
    EXPECT_EQ(from.fPort, aAddress.fPort);
    EXPECT_EQ(from.fHost, kLoopback);
    EXPECT_EQ(OTRcvUData(b, &in, &flags), kOTNoDataErr);
    OTCloseProvider(a);
    OTCloseProvider(b);
}

TEST_F(OpenTransport, ClosedReferenceIsRefused) {
    EndpointRef a = Open("udp");
    ASSERT_EQ(OTCloseProvider(a), kOTNoError);
    EXPECT_EQ(OTBind(a, nullptr, nullptr), kOTBadReferenceErr);
    EXPECT_EQ(OTCloseProvider(a), kOTBadReferenceErr);
    EXPECT_EQ(OTOpenEndpointInContext(OTCreateConfiguration("ddp"), 0, nullptr, nullptr, nullptr),
              nullptr);
}

TEST_F(OpenTransport, TimeToLiveIsSetAndReadBack) {
    EndpointRef a = Open("udp");
    Bind(a);
    UInt8 buffer[kOTFourByteOptionSize] = {};
    auto* option = reinterpret_cast<TOption*>(buffer);
    *option = TOption{kOTOneByteOptionSize, INET_IP, IP_TTL_OT, 0, {0}};
    buffer[16] = 7;
    TOptMgmt request{{sizeof buffer, kOTOneByteOptionSize, buffer}, T_NEGOTIATE};
    ASSERT_EQ(OTOptionManagement(a, &request, nullptr), kOTNoError);
    buffer[16] = 0;
    request.flags = T_CURRENT;
    ASSERT_EQ(OTOptionManagement(a, &request, &request), kOTNoError);
    EXPECT_EQ(buffer[16], 7);
    option->len = 1000; // longer than the buffer: refused, not read beyond it
    EXPECT_EQ(OTOptionManagement(a, &request, nullptr), kOTBadOptionErr);
    OTCloseProvider(a);
}

TEST_F(OpenTransport, UnreachablePortIsReportedWithErrorReportsOn) {
    EndpointRef closed = Open("udp");
    InetAddress target = Bind(closed);
    OTCloseProvider(closed); // nobody listens there now
    EndpointRef a = Open("udp");
    Bind(a);
    UInt8 buffer[kOTFourByteOptionSize] = {};
    *reinterpret_cast<TOption*>(buffer) =
        TOption{kOTOneByteOptionSize, INET_UDP, UDP_RX_ICMP, 0, {0}};
    buffer[16] = 1;
    TOptMgmt request{{sizeof buffer, kOTOneByteOptionSize, buffer}, T_NEGOTIATE};
    ASSERT_EQ(OTOptionManagement(a, &request, nullptr), kOTNoError);
    EventLog log;
    Async(a, &log);
    char text[] = "x";
    TUnitData out{{sizeof target, sizeof target, reinterpret_cast<UInt8*>(&target)},
                  {0, 0, nullptr},
                  {1, 1, reinterpret_cast<UInt8*>(text)}};
    ASSERT_EQ(OTSndUData(a, &out), kOTNoError);
    ASSERT_TRUE(log.waitFor(T_UDERR));
    InetAddress offender{};
    TUDErr report{{sizeof offender, 0, reinterpret_cast<UInt8*>(&offender)}, {0, 0, nullptr}, 0};
    ASSERT_EQ(OTRcvUDErr(a, &report), kOTNoError);
    EXPECT_EQ(offender.fPort, target.fPort);
    EXPECT_EQ(offender.fHost, kLoopback);
    EXPECT_NE(report.error, 0);
    OTCloseProvider(a);
}

struct Connection {
    EndpointRef listener;
    EndpointRef client;
    EventLog listenerLog;
    EventLog clientLog;
    TCall call{};
    InetAddress caller{};
};

void StartConnection(Connection* c) {
    c->listener = Open("tcp");
    c->client = Open("tcp");
    InetAddress listening = Bind(c->listener, 1);
    Bind(c->client);
    Async(c->listener, &c->listenerLog);
    Async(c->client, &c->clientLog);
    TCall to{{sizeof listening, sizeof listening, reinterpret_cast<UInt8*>(&listening)}, {}, {}, 0};
    EXPECT_EQ(OTConnect(c->client, &to, nullptr), kOTNoDataErr);
    ASSERT_TRUE(c->listenerLog.waitFor(T_LISTEN));
    c->call.addr = {sizeof c->caller, 0, reinterpret_cast<UInt8*>(&c->caller)};
    ASSERT_EQ(OTListen(c->listener, &c->call), kOTNoError);
}

TEST_F(OpenTransport, AcceptedConnectionCarriesDataAndReleasesInOrder) {
    Connection c;
    StartConnection(&c);
    EndpointRef worker = Open("tcp");
    EventLog workerLog;
    Async(worker, &workerLog);
    ASSERT_EQ(OTAccept(c.listener, worker, &c.call), kOTNoError);
    ASSERT_TRUE(workerLog.waitFor(T_PASSCON));
    ASSERT_TRUE(c.clientLog.waitFor(T_CONNECT));
    ASSERT_EQ(OTRcvConnect(c.client, nullptr), kOTNoError);
    EXPECT_EQ(OTGetEndpointState(c.client), OTResult(T_DATAXFER));
    char text[] = "hello";
    EXPECT_EQ(OTSnd(c.client, text, 5, 0), 5);
    ASSERT_EQ(OTSndOrderlyDisconnect(c.client), kOTNoError);
    EXPECT_EQ(OTGetEndpointState(c.client), OTResult(T_OUTREL));
    ASSERT_TRUE(workerLog.waitFor(T_DATA));
    char buffer[16] = {};
    OTFlags flags = 0;
    EXPECT_EQ(OTRcv(worker, buffer, sizeof buffer, &flags), 5);
    EXPECT_STREQ(buffer, "hello");
    OTRcv(worker, buffer, sizeof buffer, &flags);
    ASSERT_TRUE(workerLog.waitFor(T_ORDREL));
    ASSERT_EQ(OTRcvOrderlyDisconnect(worker), kOTNoError);
    EXPECT_EQ(OTGetEndpointState(worker), OTResult(T_INREL));
    OTCloseProvider(worker);
    OTCloseProvider(c.client);
    OTCloseProvider(c.listener);
}

TEST_F(OpenTransport, RejectedConnectionIsDisconnectedAtTheCaller) {
    Connection c;
    StartConnection(&c);
    ASSERT_EQ(OTSndDisconnect(c.listener, &c.call), kOTNoError);
    ASSERT_TRUE(c.clientLog.waitFor(T_DISCONNECT));
    EXPECT_EQ(OTRcvDisconnect(c.client, nullptr), kOTNoError);
    EXPECT_EQ(OTGetEndpointState(c.client), OTResult(T_IDLE));
    OTCloseProvider(c.client);
    OTCloseProvider(c.listener);
}

TEST_F(OpenTransport, ResolverAnswersLiteralsAndLocalhost) {
    struct Case {
        const char* name;
        InetHost host;
    };
    for (Case item : {Case{"127.0.0.1", kLoopback}, Case{"localhost", kLoopback},
                      Case{"127.1.2.3", 0x7F010203}}) {
        OSStatus error = -1;
        InetSvcRef services =
            OTOpenInternetServicesInContext(kDefaultInternetServicesPath, 0, &error, nullptr);
        EventLog log;
        Async(services, &log);
        InetHostInfo info{};
        char name[64];
        std::strcpy(name, item.name);
        ASSERT_EQ(OTInetStringToAddress(services, name, &info), kOTNoError);
        ASSERT_TRUE(log.waitFor(T_DNRSTRINGTOADDRCOMPLETE)) << item.name;
        EXPECT_EQ(info.addrs[0], item.host) << item.name;
        OTCloseProvider(services);
    }
}

TEST_F(OpenTransport, LateAnswerAfterCloseIsDiscarded) {
    std::mutex gate;
    gate.lock();
    std::atomic<bool> asked{false};
    OTTesting::SetNameLookup([&](const std::string&, InetHost* hosts) {
        asked = true;
        std::lock_guard<std::mutex> wait(gate);
        hosts[0] = kLoopback;
        return 1;
    });
    OSStatus error = -1;
    InetSvcRef services =
        OTOpenInternetServicesInContext(kDefaultInternetServicesPath, 0, &error, nullptr);
    EventLog log;
    Async(services, &log);
    auto* info = new InetHostInfo{};
    char name[] = "tracker.invalid";
    ASSERT_EQ(OTInetStringToAddress(services, name, info), kOTNoError);
    while (!asked) {
        std::this_thread::yield();
    }
    OTCloseProvider(services);
    std::memset(info, 0xAB, sizeof *info);
    gate.unlock();
    // The lookup thread finishes; nothing may write into the buffer or raise an event.
    OTTesting::SetNameLookup(nullptr);
    for (int i = 0; i < 1000 && info->addrs[0] == 0xABABABAB; ++i) {
        std::this_thread::yield();
    }
    EXPECT_EQ(info->addrs[0], 0xABABABABu);
    EXPECT_EQ(log.count(T_DNRSTRINGTOADDRCOMPLETE), 0);
    delete info;
}

struct FakeCase {
    const char* name;
    OTTesting::FakeScript script;
    std::vector<OTResult> results; // of sends of 4,096 bytes, in order
};

class FakeSends : public OpenTransport, public ::testing::WithParamInterface<FakeCase> {};

TEST_P(FakeSends, FollowTheScriptUntilGoData) {
    OTTesting::UseFakeEndpoints(true, GetParam().script);
    EndpointRef ref = Open("tcp");
    Bind(ref);
    EventLog log;
    Async(ref, &log);
    OTTesting::FakeEndpoint* fake = OTTesting::FakeOf(ref);
    ASSERT_NE(fake, nullptr);
    std::vector<UInt8> data(4096, 0x5A);
    for (OTResult expected : GetParam().results) {
        EXPECT_EQ(OTSnd(ref, data.data(), 4096, 0), expected);
    }
    fake->goData();
    EXPECT_EQ(log.count(T_GODATA), 1);
    EXPECT_EQ(OTSnd(ref, data.data(), 4096, 0), 4096);
    fake->loseProvider();
    EXPECT_EQ(log.count(kOTProviderIsClosed), 1);
    EXPECT_EQ(OTSnd(ref, data.data(), 4096, 0), kOTBadReferenceErr);
    OTCloseProvider(ref);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, FakeSends,
    ::testing::Values(FakeCase{"FlowAfterFirst", {1, -1, 0}, {4096, kOTFlowErr, kOTFlowErr}},
                      FakeCase{"PartialSecond", {-1, 1, 1000}, {4096, 1000, kOTFlowErr}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenTransport, InterfacesListPrimariesAndSecondaries) {
    OTTesting::SetInterfaces({{"eth0", 0x0A000002}, {"eth1", 0x0A000003}, {"eth1", 0x0A000002}});
    InetInterfaceInfo info{};
    ASSERT_EQ(OTInetGetInterfaceInfo(&info, 0), kOTNoError);
    EXPECT_EQ(info.fAddress, 0x0A000002u);
    ASSERT_EQ(OTInetGetInterfaceInfo(&info, 1), kOTNoError);
    EXPECT_EQ(info.fIPSecondaryCount, 1u);
    InetHost secondary[4] = {};
    UInt32 count = 4;
    ASSERT_EQ(OTInetGetSecondaryAddresses(secondary, &count, 1), kOTNoError);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(secondary[0], 0x0A000002u);
    EXPECT_NE(OTInetGetInterfaceInfo(&info, 2), kOTNoError);
}

} // namespace
