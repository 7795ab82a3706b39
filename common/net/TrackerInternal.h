#pragma once
// What the parts of the tracker session client share: the session and transaction records, the
// module's session list and the functions the parts call in each other. Internal to the
// network library; main thread.

#include "core/BlockQueue.h"
#include "core/Compression.h"

#include "net/TrackerSession.h"
#include <atomic>

namespace Tracker {

// Received messages and introductions kept for the client to take, at most.
constexpr UInt32 kMaxKeptMessages = 64;
constexpr UInt32 kMaxWaitingIntroductions = 16;

constexpr SInt32 kStateDisconnected = 0;
constexpr SInt32 kStateClosed = -1;
constexpr SInt32 kStateConnecting = -2;
constexpr SInt32 kStateLoginDue = -3;
constexpr SInt32 kStateLoginSent = -4;
constexpr SInt32 kStateConnected = -5;

constexpr UInt32 kKindCallerEndpoint = 1;
constexpr UInt32 kKindUDP = 2;
constexpr UInt32 kKindTCP = 3;

constexpr UInt32 kTxInsert = 1;
constexpr UInt32 kTxSearch = 2;
constexpr UInt32 kTxQueue = 3;
constexpr UInt32 kTxVersion = 4;
constexpr UInt32 kTxProbe = 5;
constexpr UInt32 kTxMatch = 6;
constexpr UInt32 kTxInvite = 7;

constexpr UInt32 kSendWhenConnected = 0xFFFFFFFFu;
constexpr UInt32 kTextBytes = 256;
// The server may announce at most this many records for one search (what the search asks for).
constexpr UInt32 kSearchLimit = 100;

struct ResultSlot {
    Record* record;
    UInt32 stamp; // 1 never requested, 0 received (or asked for on TCP)
};

struct Transaction {
    Transaction* next;
    UInt32 kind;
    UInt32 id;
    UInt32 attempt;
    UInt32 recordKind;
    char cxid[kTextBytes];
    Record* request;
    UInt32 sendTime;
    UInt32 cancelTime;
    UInt8 sends;
    bool doomed; // cancelled from the client's callback: freed once the callback has returned
    // Insert and search.
    Record* kept; // the inserted record, or the search record
    char kindText[kTextBytes];
    // Search.
    ResultSlot* slots;
    UInt32 total;
    UInt32 slotCount;
    SInt32 received;
    UInt32 generation;
    UInt32 reportedGeneration;
    UInt32 lastLookupTicks;
    UInt32 repliesSinceLookup;
    UInt32 asked; // what the search allowed the server to announce
    bool notice;
    bool countOnly;
    // Request queue.
    Handle queued;
    Handle messages;
    Record* currentMessage;
    Handle blockList; // records of "TARGET" and "STATE" ("BLOCK" or empty), in order
    char lastMessageCxid[kTextBytes];
    // Version.
    char product[kTextBytes];
    Record* result;
    // Probe.
    NatKind probeKind;
    UInt32 probeSendTicks;
    NetEndpoint* probeEndpoint;
    NetAddress seen;
    bool probeConflict;
    bool tcp;
    UInt16 localPort;
    BlockQueue probeFree;
    BlockQueue probeReceive;
    // Introductions.
    bool pending;
    bool tcpMethod;
    NetAddress first;
    NetAddress second;
};

} // namespace Tracker

struct TrackerSession {
    TrackerSession* next;
    SInt32 state;
    UInt32 kind;
    NetEndpoint* endpoint;
    NetAddress server;
    NetAddress probe;
    NetAddress publicAddress;
    bool addressConflict;
    NatKind natKind;
    ZHandleRecord deflate;
    ZHandleRecord inflate;
    bool compression;
    bool inCallback;
    TrackerCallback callback;
    void* userData;
    char kindText[Tracker::kTextBytes];
    char user[Tracker::kTextBytes];
    char password[Tracker::kTextBytes];
    BlockQueue* freeQueue;
    BlockQueue* receiveQueue;
    BlockQueue ownFree;
    BlockQueue ownReceive;
    UInt32 poolBlocks; // blocks this session added to its own pool
    UInt32 lastHeard;
    UInt32 lastSent;
    UInt32 lastAttempt;
    UInt32 attemptTicks;
    bool loginResent;
    std::atomic<bool> closedByPeer; // set on the notifier thread
    UInt32 errorReports;
    char instance[Tracker::kTextBytes];
    char motd[Tracker::kTextBytes];
    char motdURL[Tracker::kTextBytes];
    SInt32 timeOffset;
    UInt32 hostId;
    Record* emptyRecord;
    UInt32 lastTransactionId;
    Tracker::Transaction* transactions;
    // Calls into the session in progress, and a close asked for during one of them.
    UInt32 depth;
    bool closePending;
    bool closeGoodbye;
};

namespace Tracker {

// Keeps the session alive while a call that may reach the client's callback runs; the last
// guard to leave carries out a close the callback asked for.
class Guard {
public:
    explicit Guard(TrackerSession* session);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    TrackerSession* mSession;
};

TrackerSession* Sessions();
bool IsDatagram(const TrackerSession* session);
// Kinds 1 and 2 carry the protocol word and the host id in records.
// Puts in front: "TOLVAK" (kinds 1, 2), the command and its value, "CXID" (when given) and
// "HOSTID" (kinds 1, 2, when known).
void PutHead(TrackerSession* session, Record* request, const char* command, const char* value,
             const char* cxid);
OSStatus Notify(TrackerSession* session, Transaction* transaction, UInt32 event);
void Drop(TrackerSession* session, const char* cause);
// Answers a server's message with a copy of it under an empty "RESULT".
OSStatus Answer(TrackerSession* session, const Record* message, const char* result,
                bool dropDollar);
// A numeric "a.b.c.d:port" text (host names are not looked up here: a name chosen by the server
// or a peer never makes the main thread wait for the network). False with the address cleared.
bool ParseAddress(const char* text, NetAddress* out);
UInt32 SecondsNow();
// The wait before another connection attempt, by how long the server has been silent.
UInt32 ReconnectDelay(UInt32 silence);
UInt32 TicksNow();

// Transactions.
Transaction* NewTransaction(TrackerSession* session, UInt32 kind, UInt32 id);
Transaction* FindById(TrackerSession* session, UInt32 id);
Transaction* FindByCxid(TrackerSession* session, const char* cxid);
void MakeCxid(Transaction* transaction);
OSStatus ArmTransaction(TrackerSession* session, Transaction* transaction);
OSStatus IdleTransaction(TrackerSession* session, Transaction* transaction);
OSStatus DisposeTransaction(TrackerSession* session, Transaction* transaction, bool cancel);
void DisposeAll(TrackerSession* session);
// Ends a transaction that a walk of the list or the code that called the client may still
// hold: it does nothing more and is freed by SweepDoomed when the outermost guard ends.
void DoomTransaction(Transaction* transaction);
// Frees the doomed transactions.
void SweepDoomed(TrackerSession* session);
void RearmAll(TrackerSession* session);
bool CxidMatches(const Transaction* transaction, const Record* reply);
bool Outstanding(const Transaction* transaction);
void ClearTimes(Transaction* transaction);
void CancelResult(TrackerSession* session, Record* reply);

// Records.
void ClearInsert(Transaction* transaction);
void ClearSearch(Transaction* transaction);
OSStatus SearchIdle(TrackerSession* session, Transaction* transaction);
void InsertResult(TrackerSession* session, Record* reply);
OSStatus SearchResult(TrackerSession* session, Record* reply);
OSStatus LookupResult(TrackerSession* session, Record* reply);
OSStatus SearchNotice(TrackerSession* session, Record* message);

// Requests.
void ClearRequestQueue(Transaction* transaction);
void ClearVersion(Transaction* transaction);
OSStatus ResendBlockList(TrackerSession* session);
void QueueResult(TrackerSession* session, Record* reply);
OSStatus ServerMessage(TrackerSession* session, Record* message);
void VersionResult(TrackerSession* session, Record* reply);

// Addresses.
void Classify(TrackerSession* session, const NetAddress* from, const char* addressText);
void ProbeResult(TrackerSession* session, Record* reply, const NetAddress* from);
OSStatus ProbeIdle(TrackerSession* session, Transaction* probe);
void EndProbe(Transaction* probe);
UInt32 KindOfWord(const char* word);
const char* WordOfKind(NatKind kind);
void ResetHostTable();

// Introductions.
OSStatus ServerIntroduction(TrackerSession* session, Record* packet, bool invite);
void IntroductionResult(TrackerSession* session, Record* reply, UInt32 kind);

} // namespace Tracker
