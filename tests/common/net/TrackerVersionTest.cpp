// The product-version query against tracker-test-server on 127.0.0.1, one script per case.
#include "net/TrackerVersion.h"
#include "Carbon/Clocks.h"
#include "NetTestSupport.h"
#include "core/Memory.h"
#include "core/RecordText.h"
#include "net/FramedStream.h"
#include "net/TrackerMessage.h"
#include "net/TrackerSettings.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr char kProduct[] = "Sonarel Pro";

// The server as a child process; its output lines are read without blocking.
class Server {
public:
    explicit Server(const std::string& script, bool tcp = false) {
        std::vector<std::string> args{TRACKER_TEST_SERVER, "--script", script, "--version", "1.2.0",
                                      "--limit-ms",        "20000"};
        if (tcp) {
            args.push_back("--tcp");
        }
        mPid = SpawnWithOutput(args, &mFd);
        std::string first;
        IdleUntil([&] { return !(first = line(0)).empty(); });
        if (first.rfind("UDP ", 0) == 0) {
            port = std::atoi(first.c_str() + 4);
        }
        std::string second;
        if (tcp && IdleUntil([&] { return !(second = line(1)).empty(); }) &&
            second.rfind("TCP ", 0) == 0) {
            tcpPort = std::atoi(second.c_str() + 4);
        }
    }
    ~Server() {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
        if (mFd >= 0) {
            close(mFd);
        }
    }
    // The index-th output line, or empty while it has not come.
    std::string line(std::size_t index) {
        char buffer[8192];
        ssize_t got;
        while ((got = read(mFd, buffer, sizeof buffer)) > 0) {
            mOutput.append(buffer, std::size_t(got));
        }
        std::size_t start = 0;
        for (std::size_t i = 0; i < index; ++i) {
            start = mOutput.find('\n', start);
            if (start == std::string::npos) {
                return {};
            }
            ++start;
        }
        std::size_t end = mOutput.find('\n', start);
        return end == std::string::npos ? std::string() : mOutput.substr(start, end - start);
    }
    // Waits for the server to finish its script (it exits after answering).
    bool finished() {
        if (mPid <= 0) {
            return true;
        }
        if (waitpid(mPid, nullptr, WNOHANG) == mPid) {
            mPid = -1;
            return true;
        }
        return false;
    }
    int port = 0;
    int tcpPort = 0;

private:
    pid_t mPid = -1;
    int mFd = -1;
    std::string mOutput;
};

// A clock that runs with the real one plus an offset the test adds to, so it never steps back.
class SteppingClock final : public Carbon::ClockSource {
public:
    std::uint64_t monotonicNanoseconds() override { return real() + offset; }
    std::int64_t utcSeconds() override {
        return std::int64_t(std::time(nullptr)) + std::int64_t(offset / 1000000000ull);
    }
    std::int64_t localOffsetSeconds(std::int64_t) override { return 0; }
    void sleepUntil(std::uint64_t deadline) override {
        std::uint64_t now = monotonicNanoseconds();
        if (deadline > now) {
            // The real clock's own sleep.
            std::this_thread::sleep_for(std::chrono::nanoseconds(deadline - now));
        }
    }
    std::uint64_t offset = 0;

private:
    static std::uint64_t real() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return std::uint64_t(t.tv_sec) * 1000000000ull + std::uint64_t(t.tv_nsec);
    }
};

class VersionQuery : public ::testing::Test {
protected:
    void SetUp() override {
        StartNetwork();
        ASSERT_EQ(Tracker_Start(), kLibNoErr);
        Tracker_ResetVersionQuery();
    }
    void TearDown() override {
        Tracker_ResetVersionQuery();
        unsetenv(kTrackerServerEnvironment);
    }
    void PointAt(const Server& server) {
        std::string text = "127.0.0.1:" + std::to_string(server.port);
        setenv(kTrackerServerEnvironment, text.c_str(), 1);
    }
    static std::string Version() {
        Record* result = Tracker_GetVersionResult(nullptr, kProduct);
        const char* version =
            result != nullptr ? Record_GetValue(result, "$VERSION", nullptr) : nullptr;
        return version != nullptr ? version : "";
    }
};

struct ScriptCase {
    const char* name;
    const char* step;
    const char* version; // accepted version, or empty when the reply must be dropped
};

class Scripts : public VersionQuery, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(Scripts, AcceptOnlyTheServersExactReply) {
    Server server(GetParam().step);
    ASSERT_NE(server.port, 0);
    PointAt(server);
    ASSERT_EQ(Tracker_RequestVersion(nullptr, kProduct), kLibNoErr);
    // The request is the 37-byte plain text, nothing more.
    std::string got;
    ASSERT_TRUE(IdleUntil([&] { return !(got = server.line(1)).empty(); }));
    EXPECT_EQ(got, "GOT 37 TOLVAK VERSION $PRODUCT='Sonarel Pro'");
    std::string expected = GetParam().version;
    if (!expected.empty()) {
        ASSERT_TRUE(IdleUntil([&] { return !Version().empty(); }));
        EXPECT_EQ(Version(), expected);
        Handle text = Record_ToHandle(Tracker_GetVersionResult(nullptr, kProduct));
        std::string cached(*text, std::size_t(Handle_GetSize(text)));
        EXPECT_EQ(cached.find("HOSTID"), std::string::npos);
        EXPECT_EQ(cached.find("TOLVAK"), std::string::npos);
        Handle_Dispose(text);
    } else {
        // The server has sent whatever it sends once it has exited; then the replies are polled.
        ASSERT_TRUE(IdleUntil([&] { return server.finished(); }));
        for (int pass = 0; pass < 20; ++pass) {
            Net_IdlePass();
        }
        Record* pending = Tracker_GetVersionResult(nullptr, kProduct);
        ASSERT_NE(pending, nullptr);
        EXPECT_EQ(Record_GetValue(pending, "$VERSION", nullptr), nullptr);
        EXPECT_NE(Record_GetValue(pending, "$PRODUCT", nullptr), nullptr);
        EXPECT_EQ(Tracker_GetVersionResult(nullptr, "Another Product"), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, Scripts,
                         ::testing::Values(ScriptCase{"Answer", "answer", "1.2.0"},
                                           ScriptCase{"Oversized", "oversized", "1.2.0"},
                                           ScriptCase{"Silence", "silence", ""},
                                           ScriptCase{"WrongSource", "wrong-source", ""},
                                           ScriptCase{"WrongPrefix", "wrong-prefix", ""},
                                           ScriptCase{"UnaskedProduct", "unasked", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VersionQuery, ResultBeforeAnyRequestIsNone) {
    EXPECT_EQ(Tracker_GetVersionResult(nullptr, kProduct), nullptr);
}

TEST_F(VersionQuery, EndpointClosesAtTheFirstPollAfterNineSeconds) {
    static SteppingClock clock; // stays installed: the clock must never step back
    Carbon::SetClockSource(&clock);
    // The second request goes unanswered, so the pending entry it leaves stays to be seen: an
    // answer could otherwise come while the request itself idles.
    Server server("answer,silence");
    PointAt(server);
    ASSERT_EQ(Tracker_RequestVersion(nullptr, kProduct), kLibNoErr);
    ASSERT_TRUE(IdleUntil([&] { return !Version().empty(); }));
    ASSERT_TRUE(Tracker_VersionEndpointIsOpen());
    clock.offset += 8ull * 1000000000ull;
    Tracker_PollVersionReplies();
    EXPECT_TRUE(Tracker_VersionEndpointIsOpen());
    clock.offset += 3ull * 1000000000ull;
    Tracker_PollVersionReplies();
    EXPECT_FALSE(Tracker_VersionEndpointIsOpen());
    EXPECT_EQ(Version(), "1.2.0"); // the cache outlives the endpoint
    // A new request resolves and opens again, and returns the entry to pending first.
    ASSERT_EQ(Tracker_RequestVersion(nullptr, kProduct), kLibNoErr);
    EXPECT_EQ(Version(), "");
    ASSERT_TRUE(IdleUntil([&] { return !server.line(2).empty(); }));
    EXPECT_EQ(server.line(2).rfind("GOT ", 0), 0u) << server.line(2);
    EXPECT_EQ(Version(), "");
}

TEST_F(VersionQuery, UnresolvableServerLeavesTheEntryPending) {
    setenv(kTrackerServerEnvironment, "127.0.0.1:notaport", 1);
    Tracker_SetServerText("ignored:1");
    char text[64];
    Tracker_GetServerText(text, sizeof text);
    EXPECT_STREQ(text, "127.0.0.1:notaport");
    unsetenv(kTrackerServerEnvironment);
    Tracker_GetServerText(text, sizeof text);
    EXPECT_STREQ(text, "ignored:1");
    Tracker_SetServerText(nullptr);
    Tracker_GetServerText(text, sizeof text);
    EXPECT_STREQ(text, kTrackerDefaultServer);
}

TEST_F(VersionQuery, FramedTcpExchangeOverOneCompressorEachWay) {
    Server server("answer", true);
    ASSERT_NE(server.tcpPort, 0);
    Pool free, frames, expedited;
    NetPool_Fill(&free, kNetKindStream, 12, kTrackerStreamBlockBytes);
    Events events;
    NetEndpoint* stream =
        FramedStream_Open(kNetProtocolTCP, &events, Events::Callback,
                          FrameRule{0, Tracker_FrameLength}, &free, &free, &frames, &expedited);
    ASSERT_NE(stream, nullptr);
    NetAddress to;
    NetAddress_SetInet(&to, UInt16(server.tcpPort), kLoopbackHost);
    ASSERT_EQ(NetStream_Connect(stream, nullptr, &to, 0), kLibNoErr);
    ASSERT_TRUE(IdleUntil([&] { return events.count(kNetEventConnected) > 0; }));
    ZHandleRecord deflate{};
    ZHandleRecord inflate{};
    for (int round = 0; round < 2; ++round) {
        Handle request = Handle_FromData("VERSION $PRODUCT='Sonarel Pro' ", 31);
        ASSERT_EQ(Tracker_EncodeStreamFrame(request, &deflate), kLibNoErr);
        ASSERT_EQ(Net_SendHandle(stream, nullptr, request), kLibNoErr);
        Handle_Dispose(request);
        NetStreamBlock* frame = nullptr;
        ASSERT_TRUE(IdleUntil([&] {
            return (frame = static_cast<NetStreamBlock*>(BlockQueue_Get(&frames))) != nullptr;
        }));
        Handle text = nullptr;
        ASSERT_EQ(Tracker_DecodeBlock(NetBlock_Data(frame), frame->length, &inflate, &text),
                  kLibNoErr);
        BlockQueue_Put(&free, frame);
        Record* reply = nullptr;
        ASSERT_EQ(Tracker_NextMessage(text, &reply), kLibNoErr);
        ASSERT_NE(reply, nullptr);
        EXPECT_NE(Record_GetValue(reply, "RESULT", nullptr), nullptr);
        EXPECT_STREQ(Record_GetValue(reply, "$VERSION", nullptr), "1.2.0");
        Record_Dispose(reply);
        Handle_Dispose(text);
    }
    NetStream_Close(stream, true);
    NetStream_Dispose(stream);
    Handle_EndZStream(&deflate);
    Handle_EndZStream(&inflate);
}

} // namespace
