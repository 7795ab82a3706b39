// The request queue: the block list and relayed messages, one request outstanding at a time.
#include "TrackerFixture.h"

namespace {

using Requests = TrackerFixture;

NetAddress Peer(UInt16 port) {
    NetAddress address;
    NetAddress_SetInet(&address, port, 0x0A000107);
    return address;
}

Record* Text(const char* value) {
    Record* record = Record_Create(kRecordExtended);
    Record_AppendCString(record, "$TEXT", value);
    return record;
}

TEST_F(Requests, MessagesGoOutOneAtATimeWithTheirCxidLast) {
    Login();
    NetAddress peer = Peer(5000);
    for (const char* text : {"one", "two", "three"}) {
        Record* record = Text(text);
        ASSERT_EQ(Tracker_SendMessage(session, &peer, record), kLibNoErr);
        Record_Dispose(record);
    }
    for (const char* text : {"one", "two", "three"}) {
        std::vector<std::string> sent = Drain();
        ASSERT_EQ(sent.size(), 1u);
        std::string cxid = FakeTracker::Field(sent[0], "CXID");
        EXPECT_EQ(sent[0],
                  std::string("TOLVAK MESSAGE HOSTID=77 $TARGET=\"10.0.1.7:5000\" $TEXT=") + text +
                      " CXID=\"" + cxid + "\" ");
        server.send("TOLVAK RESULT MESSAGE CXID=\"" + cxid + "\"");
    }
    EXPECT_TRUE(Drain().empty());
}

TEST_F(Requests, AFloodOfMessagesKeepsOnlyTheNewest) {
    Login();
    const int sent = int(Tracker::kMaxKeptMessages) + 10;
    for (int i = 0; i < sent; ++i) {
        server.send("TOLVAK MESSAGE CXID=\"" + std::to_string(100 + i) +
                    "/1\" $SENDER=\"10.0.1.7:5000\" $TEXT=m" + std::to_string(i));
        Next();
    }
    Record* first = Tracker_TakeMessage(session);
    EXPECT_STREQ(Record_GetValue(first, "$TEXT", nullptr), "m10");
    UInt32 kept = 1;
    while (!Record_IsEmpty(Tracker_TakeMessage(session))) {
        ++kept;
    }
    EXPECT_EQ(kept, Tracker::kMaxKeptMessages);
}

TEST_F(Requests, MessageReceivedTwiceIsAnsweredTwiceAndKeptOnce) {
    Login();
    for (int i = 0; i < 2; ++i) {
        server.send("TOLVAK MESSAGE CXID=\"44/1\" $SENDER=\"10.0.1.7:5000\" $TEXT=hi");
        EXPECT_EQ(Next(), "TOLVAK RESULT MESSAGE CXID=\"44/1\" ");
    }
    EXPECT_EQ(events.count(kTrackerMessageReceived), 1);
    Record* message = Tracker_TakeMessage(session);
    EXPECT_STREQ(Record_GetValue(message, "$TEXT", nullptr), "hi");
    EXPECT_EQ(Record_GetValue(message, "CXID", nullptr), nullptr);
    EXPECT_EQ(Record_GetValue(message, "MESSAGE", nullptr), nullptr);
    EXPECT_TRUE(Record_IsEmpty(Tracker_TakeMessage(session)));
}

TEST_F(Requests, BlockListIsSentAgainAfterAReconnection) {
    Login();
    NetAddress peer = Peer(5000);
    ASSERT_EQ(Tracker_SetBlocked(session, nullptr, true), kLibNoErr);
    std::string first = Next();
    EXPECT_EQ(first.rfind("TOLVAK BLOCK HOSTID=77 CXID=", 0), 0u);
    ASSERT_EQ(Tracker_SetBlocked(session, &peer, false), kLibNoErr);
    EXPECT_TRUE(Drain().empty()) << "the second waits for the first reply";
    server.send("TOLVAK RESULT BLOCK CXID=\"" + FakeTracker::Field(first, "CXID") + "\"");
    std::string second = Next();
    EXPECT_EQ(second.rfind("TOLVAK ALLOW HOSTID=77 $TARGET=\"10.0.1.7:5000\" CXID=", 0), 0u);
    server.send("TOLVAK RESULT ALLOW CXID=\"" + FakeTracker::Field(second, "CXID") + "\"");
    // The client takes what comes in order: once the ping is answered, so is the reply before it.
    server.send("TOLVAK PING HOSTID=77");
    EXPECT_EQ(Next(), "TOLVAK RESULT PING HOSTID=77 ");
    // The server restarts; after the new login both entries go out again, in order.
    server.send("TOLVAK RESULT PING $INSTANCE=two");
    ASSERT_TRUE(WaitFor([&] { return events.count(kTrackerDisconnected) == 1; }));
    ASSERT_EQ(NextLogin().rfind("TOLVAK HELLO", 0), 0u);
    server.send(LoginReply());
    std::string again = Next();
    EXPECT_EQ(again.rfind("TOLVAK BLOCK HOSTID=77 CXID=", 0), 0u);
    EXPECT_TRUE(Drain().empty());
    server.send("TOLVAK RESULT BLOCK CXID=\"" + FakeTracker::Field(again, "CXID") + "\"");
    EXPECT_EQ(Next().rfind("TOLVAK ALLOW HOSTID=77 $TARGET=\"10.0.1.7:5000\" CXID=", 0), 0u);
}

} // namespace
