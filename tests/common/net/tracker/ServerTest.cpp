// Whole conversations with tracker-test-server in its fake tracker mode, a separate program
// written from the message tables: what one side gets wrong the other does not share.
#include "TrackerFixture.h"

#include "tests/common/net/NetTestSupport.h"

#include <signal.h>
#include <sys/wait.h>

namespace {

class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> extra) {
        std::vector<std::string> args{TRACKER_TEST_SERVER, "--tracker", "--limit-ms", "60000"};
        args.insert(args.end(), extra.begin(), extra.end());
        mPid = SpawnWithOutput(args, &mFd);
        for (int i = 0; i < 4000 && port == 0; ++i) {
            read();
            std::size_t at = mOutput.find("UDP ");
            if (at != std::string::npos && mOutput.find('\n', at) != std::string::npos) {
                port = std::atoi(mOutput.c_str() + at + 4);
            } else {
                Net_IdlePass();
            }
        }
    }
    ~ServerProcess() {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
        if (mFd >= 0) {
            close(mFd);
        }
    }
    std::string output() {
        read();
        return mOutput;
    }
    int port = 0;

private:
    void read() {
        char buffer[8192];
        ssize_t got;
        while ((got = ::read(mFd, buffer, sizeof buffer)) > 0) {
            mOutput.append(buffer, std::size_t(got));
        }
    }
    pid_t mPid = -1;
    int mFd = -1;
    std::string mOutput;
};

class WithServer : public TrackerFixture {
protected:
    void Connect(ServerProcess& process) {
        ASSERT_NE(process.port, 0);
        NetAddress address;
        NetAddress_SetInet(&address, UInt16(process.port), FakeTracker::kLoopback);
        ASSERT_EQ(Tracker_Connect(&session, &events, SeenEvents::Callback, &address, false, "GAME",
                                  "alice", "secret"),
                  kLibNoErr);
    }
    Record* Make(std::initializer_list<std::pair<const char*, const char*>> entries) {
        Record* record = Record_Create(kRecordExtended);
        for (const auto& e : entries) {
            Record_AppendCString(record, e.first, e.second);
        }
        return record;
    }
};

TEST_F(WithServer, LoginRecordsMessagesVersionAndProbes) {
    ServerProcess process({"--password", "secret", "--version", "3.1"});
    Connect(process);
    ASSERT_TRUE(WaitFor([&] { return Tracker_GetStatus(session, nullptr, nullptr) == 3; }, 4000));
    EXPECT_EQ(process.output().find("secret"), std::string::npos) << "the server masks it too";

    Record* record = Make({{"$NAME", "Ann"}});
    ASSERT_EQ(Tracker_Insert(session, 1, kTrackerRecordHost, record), kLibNoErr);
    Record_Dispose(record);
    ASSERT_TRUE(WaitFor([&] { return Tracker_IsInserted(session, 1); }, 4000));

    Record* search = Make({});
    ASSERT_EQ(Tracker_Search(session, 2, kTrackerRecordHost, 0, search), kLibNoErr);
    Record_Dispose(search);
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerAllRecordsReceived) == 1; }, 4000));
    EXPECT_STREQ(Record_GetValue(Tracker_GetSearchRecord(session, 2, 0), "$NAME", nullptr), "Ann");

    ASSERT_EQ(Tracker_RequestVersion(session, "Sonarel Pro"), kLibNoErr);
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerVersionAnswered) == 1; }, 4000));
    EXPECT_STREQ(
        Record_GetValue(Tracker_GetVersionResult(session, "Sonarel Pro"), "$VERSION", nullptr),
        "3.1");

    // A message to this client's own public address comes back relayed.
    NetAddress self;
    Tracker_NatKindOfPort(session, false, &self, nullptr);
    NetAddress local;
    NetDgram_GetLocalAddress(session->endpoint, &local);
    UInt16 port = 0;
    UInt32 host = 0;
    NetAddress_GetInet(&local, &port, &host);
    NetAddress_SetInet(&self, port, FakeTracker::kLoopback);
    Record* text = Make({{"$TEXT", "hello"}});
    ASSERT_EQ(Tracker_SendMessage(session, &self, text), kLibNoErr);
    Record_Dispose(text);
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerMessageReceived) == 1; }, 4000));
    EXPECT_STREQ(Record_GetValue(Tracker_TakeMessage(session), "$TEXT", nullptr), "hello");

    int tcpPort = FakeTracker::FreePort(SOCK_STREAM);
    NetAddress probe;
    NetAddress_SetInet(&probe, UInt16(tcpPort), 0);
    ASSERT_EQ(Tracker_Probe(session, true, &probe), kLibNoErr);
    ASSERT_TRUE(WaitFor(
        [&] { return Tracker_NatKindOfPort(session, true, &probe, nullptr) == kNatDirect; }, 4000));
}

TEST_F(WithServer, WrongPasswordIsRefused) {
    ServerProcess process({"--password", "other"});
    Connect(process);
    ASSERT_TRUE(WaitFor([&] { return Tracker_GetStatus(session, nullptr, nullptr) == 1; }, 4000));
    EXPECT_EQ(events.count(kTrackerConnected), 0);
}

TEST_F(WithServer, DroppedRequestsAreResentAndDuplicatesHandledOnce) {
    ServerProcess process({"--drop-every", "2", "--duplicate-every", "3"});
    Connect(process);
    ASSERT_TRUE(WaitFor([&] { return Tracker_GetStatus(session, nullptr, nullptr) == 3; }, 4000));
    for (UInt32 id = 10; id < 13; ++id) {
        Record* record = Make({{"$N", "x"}});
        ASSERT_EQ(Tracker_Insert(session, id, kTrackerRecordData, record), kLibNoErr);
        Record_Dispose(record);
    }
    for (int second = 0; second < 40 && events.count(kTrackerInsertAccepted) < 3; ++second) {
        AdvanceMs(1000);
        Pump(20);
    }
    EXPECT_EQ(events.count(kTrackerInsertAccepted), 3);
    for (UInt32 id = 10; id < 13; ++id) {
        EXPECT_TRUE(Tracker_IsInserted(session, id));
    }
}

} // namespace
