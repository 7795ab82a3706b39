// Inserting records, searching, and fetching the matches in pages over UDP and TCP.
#include "TrackerFixture.h"

#include <string>

namespace {

class Records : public TrackerFixture {
protected:
    // Searches with id 7000 and answers with the count; the first LOOKUP comes back (or empty).
    std::string SearchAnswered(const std::string& count, UInt32 flags = 0) {
        Record* search = Record_Create(kRecordExtended);
        Record_AppendCString(search, "$MAP", "north");
        EXPECT_EQ(Tracker_Search(session, 7000, kTrackerRecordScore, flags, search), kLibNoErr);
        Record_Dispose(search);
        cxid = FakeTracker::Field(Next(), "CXID");
        server.send("TOLVAK RESULT SEARCH CXID=\"" + cxid + "\" $KIND=GAME COUNT=" + count);
        EXPECT_TRUE(WaitFor([&] { return events.count(kTrackerSearchAnswered) == 1; }));
        std::vector<std::string> sent = Drain();
        return sent.empty() ? std::string() : sent.front();
    }
    void SendRecord(int number) {
        server.send("TOLVAK RESULT LOOKUP CXID=\"" + cxid + "\" RECORD=" + std::to_string(number) +
                    " $KIND=GAME $UNIQUEID=u" + std::to_string(number) + " HOSTID=9");
    }
    std::string cxid;
};

TEST_F(Records, InsertIsAcceptedAndKeptForReinsertion) {
    Login();
    Record* record = Record_Create(kRecordExtended);
    Record_AppendCString(record, "$KIND", "chess");
    Record_AppendCString(record, "$NAME", "Ann");
    ASSERT_EQ(Tracker_Insert(session, 6000, kTrackerRecordData, record), kLibNoErr);
    Record_Dispose(record);
    EXPECT_EQ(Next(), "TOLVAK INSERT=DATA CXID=\"6000/1\" HOSTID=77 $KIND=CHESS $NAME=Ann ");
    EXPECT_FALSE(Tracker_IsInserted(session, 6000));
    server.send("TOLVAK RESULT INSERT CXID=\"6000/1\"");
    ASSERT_TRUE(WaitFor([&] { return Tracker_IsInserted(session, 6000); }));
    EXPECT_EQ(events.count(kTrackerInsertAccepted), 1);
    Record* other = Record_Create(kRecordExtended);
    EXPECT_EQ(Tracker_Search(session, 6000, kTrackerRecordHost, 0, other), kLibErrBadState);
    Record_Dispose(other);
}

// Values that do not compress: a record of them too large for any datagram.
Record* OversizedRecord() {
    Record* record = Record_Create(kRecordExtended);
    std::string noise;
    UInt32 seed = 12345;
    for (int i = 0; i < 8000; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise += char('A' + (seed >> 16) % 26);
    }
    Record_AppendCString(record, "$KIND", "chess");
    Record_AppendCString(record, "$NOISE", noise.c_str());
    return record;
}

TEST_F(Records, AnOversizedInsertIsRefusedToItsCallerAndTheSessionGoesOn) {
    Login();
    Record* record = OversizedRecord();
    EXPECT_EQ(Tracker_Insert(session, 6000, kTrackerRecordData, record), kTrackerErrTooLarge);
    Record_Dispose(record);
    Drain();
    EXPECT_EQ(events.count(kTrackerDisconnected), 0);
    Record* small = Record_Create(kRecordExtended);
    Record_AppendCString(small, "$KIND", "chess");
    ASSERT_EQ(Tracker_Insert(session, 6001, kTrackerRecordData, small), kLibNoErr);
    Record_Dispose(small);
    EXPECT_EQ(Next(), "TOLVAK INSERT=DATA CXID=\"6001/1\" HOSTID=77 $KIND=CHESS ");
}

TEST_F(Records, RefusedInsertIsSilentAndEmpty) {
    Login();
    Record* record = Record_Create(kRecordExtended);
    ASSERT_EQ(Tracker_Insert(session, 6001, kTrackerRecordHost, record), kLibNoErr);
    Record_Dispose(record);
    std::string id = FakeTracker::Field(Next(), "CXID");
    server.send("TOLVAK RESULT=full INSERT CXID=\"" + id + "\"");
    Drain();
    EXPECT_FALSE(Tracker_IsInserted(session, 6001));
    EXPECT_EQ(events.count(kTrackerInsertAccepted), 0);
}

TEST_F(Records, UdpPagesStartAtTheFirstMissingRecord) {
    Login();
    std::string first = SearchAnswered("10");
    EXPECT_EQ(first, "TOLVAK LOOKUP CXID=" + cxid + " HOSTID=77 RECORDS='1-6'");
    for (int n : {1, 2, 4}) {
        SendRecord(n);
    }
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerRecordReceived) == 3; }));
    AdvanceMs(250);
    EXPECT_TRUE(Drain().empty()) << "15 ticks is not yet more than 15";
    AdvanceMs(20);
    EXPECT_EQ(Next(), "TOLVAK LOOKUP CXID=" + cxid + " HOSTID=77 RECORDS='3-8'");
    SendRecord(3);
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerRecordReceived) == 4; }));
    AdvanceMs(2990);
    EXPECT_TRUE(Drain().empty()) << "after few replies the next page waits 3 s";
    AdvanceMs(100);
    EXPECT_EQ(Next(), "TOLVAK LOOKUP CXID=" + cxid + " HOSTID=77 RECORDS='5-10'");
    SInt32 received = 0;
    UInt32 total = 0;
    bool notice = true;
    EXPECT_NE(Tracker_SearchStatus(session, 7000, &received, &total, &notice), 0u);
    EXPECT_EQ(received, 4);
    EXPECT_EQ(total, 10u);
    EXPECT_FALSE(notice);
    EXPECT_STREQ(Record_GetValue(Tracker_GetSearchRecord(session, 7000, 3), "$UNIQUEID", nullptr),
                 "u4");
    EXPECT_EQ(Record_GetValue(Tracker_GetSearchRecord(session, 7000, 3), "HOSTID", nullptr),
              nullptr);
    EXPECT_TRUE(Record_IsEmpty(Tracker_GetSearchRecord(session, 7000, 10)));
}

struct CountCase {
    const char* name;
    const char* count;
    UInt32 slots;
    const char* page;
};

class Counts : public Records, public ::testing::WithParamInterface<CountCase> {};

TEST_P(Counts, SlotsAndFirstPage) {
    Login();
    std::string page = SearchAnswered(GetParam().count);
    EXPECT_EQ(page.empty() ? "" : page.substr(page.rfind(' ') + 1), GetParam().page);
    SInt32 received = 0;
    UInt32 total = 0;
    bool notice = false;
    Tracker_SearchStatus(session, 7000, &received, &total, &notice);
    EXPECT_EQ(total, GetParam().slots);
    EXPECT_EQ(events.count(kTrackerAllRecordsReceived), GetParam().slots == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Tracker, Counts,
                         ::testing::Values(CountCase{"None", "0", 0, ""},
                                           CountCase{"One", "1", 1, "RECORD=1"},
                                           CountCase{"Ten", "10", 10, "RECORDS='1-6'"},
                                           CountCase{"MoreThanAsked", "5000", 100, "RECORDS='1-6'"},
                                           CountCase{"Huge", "4294967295", 100, "RECORDS='1-6'"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Records, CountOnlySearchFetchesNothing) {
    Login();
    EXPECT_EQ(SearchAnswered("12", kTrackerSearchCountOnly | kTrackerSearchNotify), "");
    SInt32 received = 0;
    UInt32 total = 0;
    bool notice = false;
    Tracker_SearchStatus(session, 7000, &received, &total, &notice);
    EXPECT_EQ(total, 12u);
    EXPECT_TRUE(Record_IsEmpty(Tracker_GetSearchRecord(session, 7000, 0)));
}

TEST_F(Records, LookupRepliesOutOfRangeAreIgnored) {
    Login();
    SearchAnswered("2");
    SendRecord(0);
    SendRecord(3);
    Drain();
    EXPECT_EQ(events.count(kTrackerRecordReceived), 0);
    SendRecord(2);
    SendRecord(1);
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerAllRecordsReceived) == 1; }));
}

TEST_F(Records, NoticeRaisesTheGenerationAndIsAnswered) {
    Login();
    SearchAnswered("0", kTrackerSearchNotify);
    SInt32 received = 0;
    UInt32 total = 0;
    bool notice = false;
    UInt32 before = Tracker_SearchStatus(session, 7000, &received, &total, &notice);
    server.send("TOLVAK NOTIFY CXID=\"" + cxid + "\" $KIND=GAME");
    EXPECT_EQ(Next(), "TOLVAK RESULT NOTIFY CXID=\"" + cxid + "\" $KIND=GAME ");
    EXPECT_EQ(events.count(kTrackerSearchNotice), 1);
    EXPECT_GT(Tracker_SearchStatus(session, 7000, &received, &total, &notice), before);
    EXPECT_TRUE(notice);
}

class StreamRecords : public TrackerFixture {
protected:
    StreamRecords() : TrackerFixture(true) {}
};

TEST_F(StreamRecords, OneLookupAsksForEverythingAndNothingIsResent) {
    Open();
    ASSERT_TRUE(WaitFor([&] { return Tracker_GetStatus(session, nullptr, nullptr) == 2; }));
    EXPECT_EQ(Next(2000), "TOLVAK HELLO $KIND=GAME $USER=alice $PASS=secret ");
    server.send("RESULT HELLO $HOSTID=5");
    ASSERT_TRUE(WaitFor([&] { return Tracker_GetStatus(session, nullptr, nullptr) == 3; }));
    Record* search = Record_Create(kRecordExtended);
    ASSERT_EQ(Tracker_Search(session, 8000, kTrackerRecordHost, 0, search), kLibNoErr);
    Record_Dispose(search);
    std::string request = Next();
    EXPECT_EQ(request, "SEARCH=HOST CXID=\"8000/1\" $KIND=GAME LIMIT=100 ");
    AdvanceSeconds(20);
    server.send("RESULT SEARCH CXID=\"8000/1\" $KIND=GAME COUNT=10");
    EXPECT_EQ(Next(), "TOLVAK LOOKUP CXID=8000/1 HOSTID=5 RECORDS='1-10'");
    AdvanceMs(5000);
    EXPECT_TRUE(Drain().empty());
}

} // namespace

namespace {

class Stream : public TrackerFixture {
protected:
    Stream() : TrackerFixture(true) {}
};

TEST_F(Stream, ServerHangingUpDropsTheSessionWhichConnectsAgainLater) {
    Open();
    EXPECT_EQ(Next(2000).rfind("TOLVAK HELLO", 0), 0u);
    server.send("RESULT HELLO $HOSTID=5");
    ASSERT_TRUE(WaitFor([&] { return Tracker_GetStatus(session, nullptr, nullptr) == 3; }));
    server.hangUp();
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerDisconnected) == 1; }, 2000));
    EXPECT_EQ(Tracker_GetStatus(session, nullptr, nullptr), 0u);
    EXPECT_EQ(NextLogin().rfind("TOLVAK HELLO", 0), 0u) << "a new connection, a new login";
}

} // namespace

namespace {

TEST(StreamConnect, RefusedConnectionDropsTheSession) {
    ASSERT_EQ(Library_Startup(), kLibNoErr);
    ASSERT_EQ(Tracker_Start(), kLibNoErr);
    NetAddress nobody;
    NetAddress_SetInet(&nobody, UInt16(FakeTracker::FreePort(SOCK_STREAM)), FakeTracker::kLoopback);
    SeenEvents events;
    TrackerSession* session = nullptr;
    ASSERT_EQ(Tracker_Connect(&session, &events, SeenEvents::Callback, &nobody, true, "", "", ""),
              kLibNoErr);
    for (int i = 0; i < 400 && events.count(kTrackerDisconnected) == 0; ++i) {
        Net_IdlePass();
        Tracker_IdleSession(session);
    }
    EXPECT_EQ(events.count(kTrackerDisconnected), 1);
    EXPECT_EQ(Tracker_GetStatus(session, nullptr, nullptr), 0u);
    Tracker_Close(session, true);
}

} // namespace
