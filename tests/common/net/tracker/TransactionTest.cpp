// Transactions: resends over UDP, the time-out, replies matched on sender and CXID, cancels.
#include "TrackerFixture.h"

#include "core/Memory.h"
#include "core/RecordText.h"
#include "net/TrackerVersion.h"

namespace {

using Transactions = TrackerFixture;

std::string Version(TrackerSession* session) {
    const char* v =
        Record_GetValue(Tracker_GetVersionResult(session, "Sonarel Pro"), "$VERSION", nullptr);
    return v != nullptr ? v : "";
}

TEST_F(Transactions, UnansweredRequestIsResentThenTheSessionGivesUp) {
    Login();
    ASSERT_EQ(Tracker_RequestVersion(session, "Sonarel Pro"), kLibNoErr);
    std::string first = Next();
    EXPECT_EQ(first.rfind("TOLVAK VERSION CXID=\"", 0), 0u);
    EXPECT_NE(first.find(" HOSTID=77 $PRODUCT=\"Sonarel Pro\" "), std::string::npos);
    std::vector<std::string> sent = AdvanceSeconds(40);
    std::vector<std::string> resends;
    for (const auto& line : sent) {
        if (line.find("VERSION") != std::string::npos) {
            resends.push_back(line.substr(0, line.find(' ')));
            EXPECT_EQ(line.substr(line.find(' ') + 1), first) << "resends repeat the request";
        }
    }
    EXPECT_EQ(resends, (std::vector<std::string>{"4", "9", "15", "22", "30"}));
    EXPECT_EQ(events.count(kTrackerDisconnected), 1);
    EXPECT_EQ(Tracker_GetStatus(session, nullptr, nullptr), 0u);
}

TEST_F(Transactions, ReplyCountsOnlyFromTheServerWithTheCurrentCxid) {
    Login();
    ASSERT_EQ(Tracker_RequestVersion(session, "Sonarel Pro"), kLibNoErr);
    std::string cxid = FakeTracker::Field(Next(), "CXID");
    std::string id = cxid.substr(0, cxid.find('/'));
    std::string body = " $PRODUCT=\"Sonarel Pro\" $VERSION=2.0";
    server.send("TOLVAK RESULT VERSION CXID=\"" + id + "/9\"" + body);
    server.send("TOLVAK RESULT VERSION CXID=\"" + std::to_string(std::stoul(id) + 1) + "/1\"" +
                body);
    server.sendFromPort(FakeTracker::kLoopback, 0,
                        "TOLVAK RESULT VERSION CXID=\"" + cxid + "\"" + body);
    server.sendFrom(FakeTracker::kOtherHost, "TOLVAK RESULT VERSION CXID=\"" + cxid + "\"" + body);
    Drain(30);
    EXPECT_EQ(Version(session), "");
    EXPECT_EQ(events.count(kTrackerVersionAnswered), 0);
    server.send("TOLVAK RESULT VERSION CXID=\"" + cxid + "\"" + body + " HOSTID=77");
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerVersionAnswered) == 1; }));
    EXPECT_EQ(Version(session), "2.0");
    Handle text = Record_ToHandle(Tracker_GetVersionResult(session, "sonarel-pro"));
    EXPECT_EQ(std::string(*text, std::size_t(Handle_GetSize(text))),
              "$PRODUCT=\"Sonarel Pro\" $VERSION=\"2.0\" ");
    Handle_Dispose(text);
}

TEST_F(Transactions, RefusedVersionLeavesAnEmptyResult) {
    Login();
    ASSERT_EQ(Tracker_RequestVersion(session, "Sonarel Pro"), kLibNoErr);
    std::string cxid = FakeTracker::Field(Next(), "CXID");
    server.send("TOLVAK RESULT=unknown VERSION CXID=\"" + cxid + "\"");
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerVersionAnswered) == 1; }));
    EXPECT_TRUE(Record_IsEmpty(Tracker_GetVersionResult(session, "Sonarel Pro")));
}

TEST_F(Transactions, RequestFiledWhileConnectingGoesOutRightAfterTheLogin) {
    Open();
    ASSERT_EQ(Tracker_RequestVersion(session, "Sonarel Pro"), kLibNoErr);
    ASSERT_EQ(Next().rfind("TOLVAK HELLO", 0), 0u);
    EXPECT_TRUE(Drain().empty());
    server.send(LoginReply());
    EXPECT_EQ(Next().rfind("TOLVAK VERSION", 0), 0u);
}

TEST_F(Transactions, IdsAreNeitherFixedNorConsecutive) {
    Login();
    UInt32 a = Tracker_NewTransactionId(session);
    UInt32 b = Tracker_NewTransactionId(session);
    EXPECT_GT(b, a);
    TrackerSession* other = nullptr;
    NetAddress address;
    NetAddress_SetInet(&address, UInt16(server.port), FakeTracker::kLoopback);
    ASSERT_EQ(Tracker_Connect(&other, nullptr, nullptr, &address, false, "", "", ""), kLibNoErr);
    UInt32 c = Tracker_NewTransactionId(other);
    UInt32 d = Tracker_NewTransactionId(other);
    Tracker_Close(other, false);
    // Four draws that all step by one from the same start would be guessable.
    EXPECT_FALSE(b == a + 1 && d == c + 1 && a == c);
}

TEST_F(Transactions, CancelOutdatesTheRequestAndItsReplyEndsTheSearch) {
    Login();
    Record* search = Record_Create(kRecordExtended);
    ASSERT_EQ(Tracker_Search(session, 5000, kTrackerRecordHost, 0, search), kLibNoErr);
    Record_Dispose(search);
    std::string request = Next();
    EXPECT_EQ(request, "TOLVAK SEARCH=HOST CXID=\"5000/1\" HOSTID=77 $KIND=GAME LIMIT=100 ");
    ASSERT_EQ(Tracker_Cancel(session, 5000), kLibNoErr);
    EXPECT_EQ(Next(), "TOLVAK CANCEL CXID=5000/2 HOSTID=77");
    server.send("TOLVAK RESULT SEARCH CXID=\"5000/1\" $KIND=GAME COUNT=3");
    Drain();
    EXPECT_EQ(events.count(kTrackerSearchAnswered), 0);
    EXPECT_NE(Tracker_GetSearchRecord(session, 5000, 0), nullptr);
    // An unanswered CANCEL is repeated like a request.
    AdvanceMs(4000);
    EXPECT_EQ(Next(), "TOLVAK CANCEL CXID=5000/3 HOSTID=77");
    server.send("TOLVAK RESULT CANCEL CXID=\"5000/3\"");
    ASSERT_TRUE(WaitFor([&] { return Tracker_GetSearchRecord(session, 5000, 0) == nullptr; }));
    EXPECT_EQ(Tracker_Cancel(session, 5000), kLibErrNotFound);
}

} // namespace
