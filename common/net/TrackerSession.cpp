#include "net/TrackerSession.h"

#include "core/CString.h"
#include "core/Format.h"
#include "core/Memory.h"
#include "core/RecordText.h"
#include "core/Runtime.h"
#include "core/Time.h"
#include "net/FramedStream.h"
#include "net/Net.h"
#include "net/TrackerInternal.h"
#include "net/TrackerMessage.h"
#include "net/TrackerSettings.h"
#include "net/TrackerVersion.h"

#include <cstdarg>
#include <cstring>

using namespace Tracker;

namespace {

constexpr char kProbePrefix[] = "TOLVAK RESULT PROBE";
constexpr UInt32 kProbePrefixLength = 19;
constexpr UInt32 kUDPFill = 20;
constexpr UInt32 kUDPTopUp = 5;
constexpr UInt32 kTCPFill = 12;
constexpr UInt32 kTCPTopUp = 3;
constexpr UInt32 kLowWater = 2;
// The most blocks a session adds to its own pool; a flood of data cannot grow it further.
constexpr UInt32 kUDPPoolCeiling = 60;
constexpr UInt32 kTCPPoolCeiling = 36;

constexpr UInt32 kTicksPerSecond = 60;
constexpr UInt32 kConnectTimeoutTicks = 10 * kTicksPerSecond;
constexpr UInt32 kLoginResendTicks = 5 * kTicksPerSecond;
constexpr UInt32 kLoginDropTicks = 10 * kTicksPerSecond;
constexpr UInt32 kUnreachableTicks = 3 * kTicksPerSecond;
constexpr UInt32 kUnreachableSilence = 3;
constexpr UInt32 kLossSilence = 130;
constexpr UInt32 kPingSilence = 30;

TrackerSession* gSessions = nullptr;
bool gClosing = false;
bool gIdleMark = false;

TrackerEndpointHooks gHooks = {Tracker_ReportUnreachable, Tracker_PeerPing, Tracker_DatagramIntake,
                               Tracker_UsesEndpoint,      nullptr,          nullptr};

bool InList(const TrackerSession* session) {
    for (TrackerSession* s = gSessions; s != nullptr; s = s->next) {
        if (s == session) {
            return true;
        }
    }
    return false;
}

void Unlink(TrackerSession* session) {
    gClosing = true;
    for (TrackerSession** link = &gSessions; *link != nullptr; link = &(*link)->next) {
        if (*link == session) {
            *link = session->next;
            break;
        }
    }
    gClosing = false;
}

void CloseEndpointNow(TrackerSession* session) {
    if (session->endpoint == nullptr) {
        return;
    }
    if (session->kind == kKindUDP) {
        NetDgram_Close(session->endpoint, false);
    } else if (session->kind == kKindTCP) {
        NetStream_Close(session->endpoint, false);
    }
}

OSStatus FillPool(TrackerSession* session, UInt32 count) {
    bool tcp = session->kind == kKindTCP;
    UInt32 ceiling = tcp ? kTCPPoolCeiling : kUDPPoolCeiling;
    if (session->poolBlocks >= ceiling) {
        return kLibNoErr;
    }
    if (session->poolBlocks + count > ceiling) {
        count = ceiling - session->poolBlocks;
    }
    OSStatus status = NetPool_Fill(session->freeQueue, tcp ? kNetKindStream : kNetKindDgram, count,
                                   tcp ? kTrackerStreamBlockBytes : kTrackerDatagramBytes);
    if (status == kLibNoErr) {
        session->poolBlocks += count;
    }
    return status;
}

OSStatus OpenStream(TrackerSession* session) {
    FrameRule rule{0, Tracker_FrameLength};
    session->endpoint =
        FramedStream_Open(kNetProtocolTCP, session, Tracker_StreamEvent, rule, session->freeQueue,
                          session->freeQueue, session->receiveQueue, session->receiveQueue);
    if (session->endpoint == nullptr) {
        return kLibErrNoMemory;
    }
    return NetStream_Connect(session->endpoint, nullptr, &session->server, 0);
}

OSStatus SendLogin(TrackerSession* session) {
    Record* login = Record_Create(kRecordExtended);
    if (login == nullptr) {
        return kLibErrNoMemory;
    }
    OSStatus status = Record_AppendCString(login, kTrackerProtocolWord, "");
    if (status == kLibNoErr) {
        status = Record_AppendCString(login, "HELLO", "");
    }
    if (status == kLibNoErr && session->kind == kKindCallerEndpoint) {
        status = Record_AppendCString(login, "PROBE", "UDP");
    }
    const char* keys[] = {"$KIND", "$USER", "$PASS"};
    const char* values[] = {session->kindText, session->user, session->password};
    for (int i = 0; i < 3 && status == kLibNoErr; ++i) {
        if (values[i][0] != '\0') {
            status = Record_AppendCString(login, keys[i], values[i]);
        }
    }
    if (status == kLibNoErr) {
        session->state = kStateLoginSent;
        status = Tracker_SendRecord(session, login);
    }
    Record_Dispose(login);
    if (status == kLibNoErr && !session->loginResent) {
        session->lastSent = SecondsNow();
        session->attemptTicks = TicksNow();
    }
    return status;
}

void CopyValue(char* destination, const Record* record, const char* key) {
    const char* value = Record_GetValue(record, key, nullptr);
    CStr_CopyBounded(destination, value != nullptr ? value : "", kTextBytes);
}

void SessionUp(TrackerSession* session, Record* reply) {
    CopyValue(session->instance, reply, "$INSTANCE");
    CopyValue(session->motd, reply, "$MOTD");
    CopyValue(session->motdURL, reply, "$MOTD$URL");
    const char* probe = Record_GetValue(reply, "$PROBE", nullptr);
    if (probe != nullptr && probe[0] != '\0') {
        ParseAddress(probe, &session->probe);
    }
    const char* address = Record_GetValue(reply, "$ADDRESS", nullptr);
    UInt32 serverTime = Tracker_GetNumber(reply, "$TIME");
    if (serverTime != 0) {
        session->timeOffset = SInt32(Time_LocalSeconds() - serverTime);
    }
    session->hostId = Tracker_GetNumber(reply, "$HOSTID");
    Classify(session, &session->server, address);
    session->state = kStateConnected;
    session->errorReports = 0;
    if (ResendBlockList(session) == kLibNoErr) {
        Notify(session, nullptr, kTrackerConnected);
    }
    if (session->kind == kKindCallerEndpoint && session->natKind <= kNatRestrictive &&
        !NetAddress_IsEmpty(&session->probe)) {
        for (int i = 0; i < 2; ++i) {
            Handle text = Handle_FromData("TOLVAK PROBE=UDP SIMPLE", 23);
            OSStatus status = text == nullptr
                                  ? kLibErrNoMemory
                                  : Net_SendHandle(session->endpoint, &session->probe, text);
            Handle_Dispose(text);
            if (status != kLibNoErr) {
                break;
            }
        }
    }
}

void Refused(TrackerSession* session) {
    CloseEndpointNow(session);
    session->errorReports = 0;
    session->state = kStateClosed;
    session->lastAttempt = 0;
    DisposeAll(session);
    Notify(session, nullptr, kTrackerDisconnected);
}

void HelloResult(TrackerSession* session, Record* reply) {
    if (session->state != kStateLoginSent) {
        return;
    }
    const char* result = Record_GetValue(reply, "RESULT", nullptr);
    if (result != nullptr && result[0] != '\0') {
        Refused(session);
    } else {
        SessionUp(session, reply);
    }
}

void PingResult(TrackerSession* session, Record* reply) {
    const char* instance = Record_GetValue(reply, "$INSTANCE", nullptr);
    if (instance != nullptr && instance[0] != '\0' && session->instance[0] != '\0' &&
        CStr_CompareN(instance, session->instance, kTextBytes - 1) != 0) {
        Drop(session, "Server has been restarted");
        session->lastHeard = 1;
        session->lastAttempt = 1;
    }
}

bool IsKey(const char* key, const char* name) {
    return key != nullptr && CStr_Compare(key, name) == 0;
}

// Runs the handler of one message from the server.
OSStatus HandleMessage(TrackerSession* session, Record* message) {
    const char* command = nullptr;
    if (Record_GetIndexed(message, 0, &command, nullptr) != nullptr &&
        IsKey(command, kTrackerProtocolWord)) {
        Record_Remove(message, kTrackerProtocolWord);
    }
    command = nullptr;
    if (Record_GetIndexed(message, 0, &command, nullptr) == nullptr) {
        return kLibNoErr;
    }
    if (IsKey(command, "INVITE") || IsKey(command, "MATCH")) {
        return ServerIntroduction(session, message, IsKey(command, "INVITE"));
    }
    if (IsKey(command, "MESSAGE")) {
        return ServerMessage(session, message);
    }
    if (IsKey(command, "NOTIFY")) {
        return SearchNotice(session, message);
    }
    if (IsKey(command, "PING")) {
        return Answer(session, message, "", false);
    }
    if (!IsKey(command, "RESULT")) {
        return Answer(session, message, "Unexpected or invalid request", false);
    }
    const char* second = nullptr;
    if (Record_GetIndexed(message, 1, &second, nullptr) == nullptr) {
        return kLibNoErr;
    }
    if (IsKey(second, "ALLOW") || IsKey(second, "BLOCK") || IsKey(second, "MESSAGE")) {
        QueueResult(session, message);
    } else if (IsKey(second, "CANCEL")) {
        CancelResult(session, message);
    } else if (IsKey(second, "HELLO")) {
        HelloResult(session, message);
    } else if (IsKey(second, "INSERT")) {
        InsertResult(session, message);
    } else if (IsKey(second, "INVITE")) {
        IntroductionResult(session, message, kTxInvite);
    } else if (IsKey(second, "MATCH")) {
        IntroductionResult(session, message, kTxMatch);
    } else if (IsKey(second, "LOOKUP")) {
        return LookupResult(session, message);
    } else if (IsKey(second, "PING")) {
        PingResult(session, message);
    } else if (IsKey(second, "PROBE")) {
        ProbeResult(session, message, &session->server);
    } else if (IsKey(second, "SEARCH")) {
        return SearchResult(session, message);
    } else if (IsKey(second, "VERSION")) {
        VersionResult(session, message);
    }
    return kLibNoErr;
}

// Runs every message of a decoded text. A text from another host than the server is taken
// only as one probe answer: nothing it holds is run as a command of the server.
OSStatus DispatchText(TrackerSession* session, Handle text, const NetAddress* stranger) {
    OSStatus status = kLibNoErr;
    for (;;) {
        Record* message = nullptr;
        status = Tracker_NextMessage(text, &message);
        if (status != kLibNoErr || message == nullptr) {
            break;
        }
        if (stranger != nullptr) {
            const char* first = nullptr;
            const char* second = nullptr;
            Record_GetIndexed(message, 0, &first, nullptr);
            Record_GetIndexed(message, 1, &second, nullptr);
            const char* third = nullptr;
            Record_GetIndexed(message, 2, &third, nullptr);
            if (IsKey(first, kTrackerProtocolWord) && IsKey(second, "RESULT") &&
                IsKey(third, "PROBE")) {
                Record_Remove(message, kTrackerProtocolWord);
                ProbeResult(session, message, stranger);
            }
            Record_Dispose(message);
            break;
        }
        status = HandleMessage(session, message);
        Record_Dispose(message);
        if (session->closePending || session->state == kStateClosed) {
            break;
        }
    }
    Handle_Dispose(text);
    return status;
}

OSStatus DispatchDatagram(TrackerSession* session, NetDgramBlock* block) {
    UInt8* data = NetBlock_Data(block);
    UInt32 length = block->length > block->capacity ? block->capacity : block->length;
    bool fromServer = NetAddress_Equal(&block->address, &session->server);
    if (!fromServer &&
        (length < kProbePrefixLength || std::memcmp(data, kProbePrefix, kProbePrefixLength) != 0)) {
        BlockQueue_Put(session->freeQueue, block);
        return kLibNoErr;
    }
    NetAddress source;
    NetAddress_Copy(&source, &block->address);
    Handle text = nullptr;
    OSStatus status = Tracker_DecodeBlock(data, length, nullptr, &text);
    BlockQueue_Put(session->freeQueue, block);
    if (status != kLibNoErr) {
        return status;
    }
    if (fromServer) {
        session->lastHeard = SecondsNow();
        session->errorReports = 0;
    }
    return DispatchText(session, text, fromServer ? nullptr : &source);
}

OSStatus DispatchFrame(TrackerSession* session, NetStreamBlock* block) {
    UInt32 length = block->length > block->capacity ? block->capacity : block->length;
    Handle text = nullptr;
    OSStatus status = Tracker_DecodeBlock(NetBlock_Data(block), length, &session->inflate, &text);
    BlockQueue_Put(session->freeQueue, block);
    if (status != kLibNoErr) {
        return status;
    }
    session->lastHeard = SecondsNow();
    session->errorReports = 0;
    return DispatchText(session, text, nullptr);
}

OSStatus Dispatch(TrackerSession* session, void* block) {
    if (session->state == kStateClosed) {
        BlockQueue_Put(session->freeQueue, block);
        return kTrackerErrClosed;
    }
    if (session->kind == kKindTCP) {
        return DispatchFrame(session, static_cast<NetStreamBlock*>(block));
    }
    return DispatchDatagram(session, static_cast<NetDgramBlock*>(block));
}

// At interrupt level a block only joins the receive queue for the next idle pass: nothing of
// the session is touched there, not even its guard, whose end may free what the main code uses.
OSStatus DispatchOrQueue(TrackerSession* session, void* block) {
    if (Interrupt_IsActive() && session->state != kStateClosed) {
        BlockQueue_Put(session->receiveQueue, block);
        return kLibNoErr;
    }
    Guard guard(session);
    return Dispatch(session, block);
}

OSStatus Reconnect(TrackerSession* session) {
    OSStatus status = kLibNoErr;
    if (session->kind == kKindTCP) {
        Handle_EndZStream(&session->deflate);
        Handle_EndZStream(&session->inflate);
        session->lastAttempt = SecondsNow();
        if (session->endpoint != nullptr) { // none when the previous open failed
            NetStream_Dispose(session->endpoint);
            session->endpoint = nullptr;
        }
        BlockQueue_MoveAll(session->freeQueue, session->receiveQueue);
        status = OpenStream(session);
        if (status == kLibNoErr) {
            session->state = kStateConnecting;
        }
    } else {
        status = NetDgram_Open(session->endpoint, nullptr);
        if (status == kLibNoErr) {
            session->state = kStateLoginDue;
        }
    }
    if (status == kLibNoErr) {
        session->lastAttempt = SecondsNow();
        session->attemptTicks = TicksNow();
    }
    return status;
}

OSStatus StepStateMachine(TrackerSession* session) {
    UInt32 now = SecondsNow();
    UInt32 ticks = TicksNow() - session->attemptTicks;
    switch (session->state) {
    case kStateConnecting: {
        // Read once: the notifier thread completes the connection at any moment, and one that
        // completes between two reads must not be taken for a refusal.
        const UInt16 endpointState = Net_GetEndpointState(session->endpoint);
        if (endpointState == kNetStateOpen) {
            session->state = kStateLoginDue;
            return SendLogin(session);
        }
        if (ticks > kConnectTimeoutTicks) {
            Drop(session, "Connection request timed out");
        } else if (endpointState != kNetStateConnecting) {
            Drop(session, "Connection request refused");
        }
        return kLibNoErr;
    }
    case kStateLoginDue:
        return SendLogin(session);
    case kStateLoginSent:
        if ((session->errorReports > 0 && ticks > kUnreachableTicks) || ticks > kLoginDropTicks) {
            Drop(session, "No response to connection request");
        } else if (ticks > kLoginResendTicks && session->kind != kKindTCP &&
                   !session->loginResent) {
            session->loginResent = true;
            return SendLogin(session);
        }
        return kLibNoErr;
    case kStateConnected: {
        UInt32 silence = now - session->lastHeard;
        if ((session->errorReports > 1 && silence > kUnreachableSilence) ||
            silence > kLossSilence) {
            Drop(session, "Lost connection to server");
        } else if (silence > kPingSilence && now - session->lastSent > kPingSilence) {
            session->lastSent = now;
            return Tracker_SendText(session, "TOLVAK PING HOSTID=%lu",
                                    (unsigned long)session->hostId);
        }
        return kLibNoErr;
    }
    case kStateDisconnected:
        if (session->kind != kKindCallerEndpoint &&
            now - session->lastAttempt > ReconnectDelay(now - session->lastHeard)) {
            return Reconnect(session);
        }
        return kLibNoErr;
    default:
        return kLibNoErr;
    }
}

OSStatus IdleTransactions(TrackerSession* session) {
    OSStatus last = kLibNoErr;
    Transaction* transaction = session->transactions;
    while (transaction != nullptr && session->state == kStateConnected && !session->closePending) {
        Transaction* next = transaction->next;
        OSStatus status = transaction->doomed ? kLibNoErr : IdleTransaction(session, transaction);
        if (status != kLibNoErr) {
            last = status;
        }
        transaction = next;
    }
    return last;
}

void ReallyClose(TrackerSession* session) {
    // What the close itself calls must not close the session again.
    session->closePending = false;
    session->depth = 1;
    Unlink(session);
    session->callback = nullptr;
    DisposeAll(session);
    bool goodbye = session->closeGoodbye;
    if (goodbye && session->endpoint != nullptr &&
        Net_GetEndpointState(session->endpoint) == kNetStateOpen) {
        OSStatus status =
            Tracker_SendText(session, "TOLVAK GOODBYE HOSTID=%lu", (unsigned long)session->hostId);
        if (status == kLibNoErr && session->kind == kKindTCP && session->endpoint != nullptr) {
            NetStream_Release(session->endpoint);
        }
    }
    if (session->endpoint != nullptr && session->kind == kKindUDP) {
        NetDgram_Close(session->endpoint, goodbye);
        NetDgram_Dispose(session->endpoint);
    } else if (session->endpoint != nullptr && session->kind == kKindTCP) {
        NetStream_Close(session->endpoint, goodbye);
        NetStream_Dispose(session->endpoint);
    }
    session->endpoint = nullptr;
    if (session->freeQueue != nullptr) {
        BlockQueue_MoveAll(session->freeQueue, &session->ownReceive);
    }
    if (session->freeQueue == &session->ownFree) {
        NetPool_Free(&session->ownFree);
    }
    NetPool_Free(&session->ownReceive);
    BlockQueue_Dispose(&session->ownFree);
    BlockQueue_Dispose(&session->ownReceive);
    Record_Dispose(session->emptyRecord);
    Handle_EndZStream(&session->deflate);
    Handle_EndZStream(&session->inflate);
    Mem_Zero(session->password, sizeof session->password);
    Ptr_Dispose(session);
}

OSStatus OpenSession(TrackerSession** sessionOut, void* userData, TrackerCallback callback,
                     UInt32 kind, NetEndpoint* endpoint, const NetAddress* server,
                     const char* kindText, const char* user, const char* password) {
    OSStatus status = Tracker_Start();
    if (status != kLibNoErr) {
        return status;
    }
    NetAddress resolved;
    NetAddress_Clear(&resolved);
    if (server == nullptr || NetAddress_IsEmpty(server)) {
        char text[kTextBytes];
        Tracker_GetServerText(text, sizeof text);
        if (!ParseAddress(text, &resolved)) {
            status = Net_ResolveName(kNetProtocolTCP, text, &resolved);
            if (status != kLibNoErr) {
                return status;
            }
        }
        server = &resolved;
    }
    auto* session = reinterpret_cast<TrackerSession*>(Ptr_NewClear(sizeof(TrackerSession)));
    if (session == nullptr) {
        return kLibErrNoMemory;
    }
    session->next = gSessions;
    gSessions = session;
    Library_WakeIdle(); // sessions are idled
    session->kind = kind;
    NetAddress_Copy(&session->server, server);
    BlockQueue_Init(&session->ownFree);
    BlockQueue_Init(&session->ownReceive);
    session->freeQueue = &session->ownFree;
    session->receiveQueue = &session->ownReceive;
    if (kind == kKindUDP) {
        status = FillPool(session, kUDPFill);
        if (status == kLibNoErr) {
            session->endpoint =
                NetDgram_Create(kNetProtocolTCP, nullptr, nullptr, session->freeQueue,
                                session->freeQueue, session->receiveQueue, session->receiveQueue);
            status = session->endpoint == nullptr ? kLibErrNoMemory
                                                  : NetDgram_Open(session->endpoint, nullptr);
        }
        session->state = kStateLoginDue;
    } else if (kind == kKindTCP) {
        status = FillPool(session, kTCPFill);
        if (status == kLibNoErr) {
            status = OpenStream(session);
        }
        session->state = kStateConnecting;
    } else {
        session->endpoint = endpoint;
        BlockQueue* callerFree = nullptr;
        Net_GetDgramQueues(endpoint, nullptr, &callerFree, nullptr, nullptr);
        session->freeQueue = callerFree;
        status = callerFree == nullptr ? kLibErrBadArgument : kLibNoErr;
        session->state = kStateLoginDue;
    }
    session->lastAttempt = SecondsNow();
    session->attemptTicks = TicksNow();
    session->compression = true;
    session->callback = callback;
    session->userData = userData;
    session->lastTransactionId = Tracker_NewTransactionId(nullptr);
    session->emptyRecord = Record_Create(kRecordExtended);
    if (status == kLibNoErr && session->emptyRecord == nullptr) {
        status = kLibErrNoMemory;
    }
    CStr_CopyBounded(session->kindText, kindText != nullptr ? kindText : "", kTextBytes);
    CStr_CopyBounded(session->user, user != nullptr ? user : "", kTextBytes);
    CStr_CopyBounded(session->password, password != nullptr ? password : "", kTextBytes);
    if (status != kLibNoErr) {
        session->closeGoodbye = false;
        ReallyClose(session);
        return status;
    }
    *sessionOut = session;
    return kLibNoErr;
}

} // namespace

namespace Tracker {

// The wait before another connection attempt, by how long the server has been silent.
UInt32 ReconnectDelay(UInt32 silence) {
    struct Step {
        UInt32 below;
        UInt32 delay;
    };
    static constexpr Step kSteps[] = {{15, 10},    {60, 30},    {600, 60},
                                      {1800, 180}, {3600, 360}, {86400, 900}};
    for (const Step& step : kSteps) {
        if (silence < step.below) {
            return step.delay;
        }
    }
    return 3600;
}

Guard::Guard(TrackerSession* session) : mSession(session) {
    ++mSession->depth;
}

Guard::~Guard() {
    if (mSession->depth == 1 && !mSession->closePending) {
        SweepDoomed(mSession);
    }
    if (--mSession->depth == 0 && mSession->closePending) {
        ReallyClose(mSession);
    }
}

TrackerSession* Sessions() {
    return gSessions;
}

UInt32 SecondsNow() {
    return Clock_SecondsSinceStart();
}

UInt32 TicksNow() {
    return Clock_Ticks();
}

bool IsDatagram(const TrackerSession* session) {
    return session->kind != kKindTCP;
}

void PutHead(TrackerSession* session, Record* request, const char* command, const char* value,
             const char* cxid) {
    if (session->hostId != 0 && IsDatagram(session)) {
        Tracker_PrependNumber(request, "HOSTID", session->hostId);
    }
    if (cxid != nullptr) {
        Record_PrependCString(request, "CXID", cxid);
    }
    Record_PrependCString(request, command, value);
    if (IsDatagram(session)) {
        Record_PrependCString(request, kTrackerProtocolWord, "");
    }
}

OSStatus Notify(TrackerSession* session, Transaction* transaction, UInt32 event) {
    if (session->callback == nullptr || session->closePending) {
        return kLibNoErr;
    }
    Guard guard(session);
    session->inCallback = true;
    OSStatus status = session->callback(session, session->userData,
                                        transaction != nullptr ? transaction->id : 0, event);
    session->inCallback = false;
    return status;
}

void Drop(TrackerSession* session, const char* cause) {
    // The cause is not shown anywhere: the client learns of the drop by its event.
    (void)cause;
    CloseEndpointNow(session);
    session->state = kStateDisconnected;
    session->natKind = kNatNotKnown;
    session->lastAttempt = SecondsNow();
    NetAddress_Clear(&session->probe);
    NetAddress_Clear(&session->publicAddress);
    session->errorReports = 0;
    session->closedByPeer = false;
    RearmAll(session);
    Notify(session, nullptr, kTrackerDisconnected);
}

OSStatus Answer(TrackerSession* session, const Record* message, const char* result,
                bool dropDollar) {
    Record* copy = Record_Copy(message);
    if (copy == nullptr) {
        return kLibErrNoMemory;
    }
    if (dropDollar) {
        Tracker_DropDollarKeys(copy);
    }
    OSStatus status = Record_PrependCString(copy, "RESULT", result);
    if (status == kLibNoErr && IsDatagram(session)) {
        status = Record_PrependCString(copy, kTrackerProtocolWord, "");
    }
    if (status == kLibNoErr) {
        status = Tracker_SendRecord(session, copy);
        session->lastSent = SecondsNow();
    }
    Record_Dispose(copy);
    return status;
}

bool ParseAddress(const char* text, NetAddress* out) {
    NetAddress_Clear(out);
    if (text == nullptr) {
        return false;
    }
    UInt32 parts[5] = {};
    int part = 0;
    int digits = 0;
    for (const char* p = text;; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            parts[part] = parts[part] * 10 + UInt32(c - '0');
            if (++digits > 5 || parts[part] > 65535) {
                return false;
            }
            continue;
        }
        bool separator = (c == '.' && part < 3) || (c == ':' && part == 3);
        if (digits == 0 || (!separator && c != '\0')) {
            return false;
        }
        if (part < 4 && parts[part] > 255) {
            return false;
        }
        if (c == '\0') {
            break;
        }
        ++part;
        digits = 0;
    }
    if (part < 3) {
        return false; // a host of four numbers, with or without its port (none is port 0)
    }
    UInt32 host = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
    NetAddress_SetInet(out, UInt16(parts[4]), host);
    return true;
}

} // namespace Tracker

OSStatus Tracker_SendHandle(TrackerSession* session, Handle text) {
    Guard guard(session);
    OSStatus status = session->endpoint == nullptr ? kTrackerErrClosed : kLibNoErr;
    if (status == kLibNoErr) {
        status = session->kind == kKindTCP ? Tracker_EncodeStreamFrame(text, &session->deflate)
                                           : Tracker_EncodeDatagram(text, kTrackerDatagramBytes);
        if (status == kLibErrBadArgument) {
            status = kTrackerErrTooLarge;
        }
        // A datagram refused by its encoder changed nothing: the session goes on. A stream's
        // compression has taken the piece in, so its peer could no longer follow it.
        if (status != kLibNoErr && session->kind != kKindTCP) {
            return status;
        }
    }
    if (status == kLibNoErr) {
        status = Net_SendHandle(session->endpoint, &session->server, text);
    }
    if (status != kLibNoErr && session->state != kStateDisconnected &&
        session->state != kStateClosed) {
        Drop(session, "Cannot send to server");
    }
    return status;
}

OSStatus Tracker_SendRecord(TrackerSession* session, Record* record) {
    Record* copy = Record_Copy(record);
    if (copy == nullptr) {
        return kLibErrNoMemory;
    }
    OSStatus status = Tracker_ConvertTimes(copy, false, session->timeOffset);
    Handle text = status == kLibNoErr ? Record_ToHandle(copy) : nullptr;
    Record_Dispose(copy);
    if (text == nullptr) {
        return kLibErrNoMemory;
    }
    status = Tracker_SendHandle(session, text);
    Handle_Dispose(text);
    return status;
}

OSStatus Tracker_SendText(TrackerSession* session, const char* format, ...) {
    char text[kTrackerFormatMax + 1];
    va_list arguments;
    va_start(arguments, format);
    CStr_VFormat(text, sizeof text, format, arguments);
    va_end(arguments);
    Handle handle = Handle_FromData(text, std::int32_t(CStr_Length(text)));
    if (handle == nullptr) {
        return kLibErrNoMemory;
    }
    OSStatus status = Tracker_SendHandle(session, handle);
    Handle_Dispose(handle);
    return status;
}

void Tracker_StreamEvent(NetEndpoint*, void* refcon, UInt32 event) {
    if (event == kNetEventRemoteRelease || event == kNetEventDisconnected ||
        event == kNetEventProviderLost) {
        static_cast<TrackerSession*>(refcon)->closedByPeer = true;
    }
}

OSStatus Tracker_Dispatch(TrackerSession* session, void* block) {
    if (session == nullptr || block == nullptr) {
        return kLibErrBadArgument;
    }
    return DispatchOrQueue(session, block);
}

OSStatus Tracker_Connect(TrackerSession** sessionOut, void* userData, TrackerCallback callback,
                         const NetAddress* server, bool tcp, const char* kind, const char* user,
                         const char* password) {
    if (sessionOut == nullptr) {
        return kLibErrBadArgument;
    }
    return OpenSession(sessionOut, userData, callback, tcp ? kKindTCP : kKindUDP, nullptr, server,
                       kind, user, password);
}

OSStatus Tracker_ConnectOnEndpoint(TrackerSession** sessionOut, void* userData,
                                   TrackerCallback callback, NetEndpoint* endpoint,
                                   const NetAddress* server, const char* kind, const char* user,
                                   const char* password) {
    if (sessionOut == nullptr || endpoint == nullptr ||
        Net_GetEndpointKind(endpoint) != kNetKindDgram) {
        return kLibErrBadArgument;
    }
    return OpenSession(sessionOut, userData, callback, kKindCallerEndpoint, endpoint, server, kind,
                       user, password);
}

void Tracker_Close(TrackerSession* session, bool goodbye) {
    if (session == nullptr || session->closePending) {
        return;
    }
    session->closeGoodbye = goodbye;
    if (session->depth > 0) {
        // Called from the session's own callback: the call that reported the event ends first.
        session->closePending = true;
        return;
    }
    ReallyClose(session);
}

UInt32 Tracker_GetStatus(TrackerSession* session, char* message, char* url) {
    if (message != nullptr) {
        CStr_CopyBounded(message, session->motd, kTextBytes);
    }
    if (url != nullptr) {
        CStr_CopyBounded(url, session->motdURL, kTextBytes);
    }
    switch (session->state) {
    case kStateDisconnected:
        return 0;
    case kStateClosed:
        return 1;
    case kStateConnected:
        return 3;
    default:
        return 2;
    }
}

OSStatus Tracker_GetProbeAddress(TrackerSession* session, NetAddress* out) {
    NetAddress_Clear(out);
    if (session->state != kStateConnected) {
        return kLibErrBadState;
    }
    NetAddress_Copy(out, &session->probe);
    return kLibNoErr;
}

OSStatus Tracker_IdleSession(TrackerSession* session) {
    if (session == nullptr || session->state == kStateClosed) {
        return kTrackerErrClosed;
    }
    if (session->kind != kKindCallerEndpoint && BlockQueue_Count(session->freeQueue) <= kLowWater) {
        OSStatus status = FillPool(session, session->kind == kKindTCP ? kTCPTopUp : kUDPTopUp);
        if (status != kLibNoErr) {
            return status;
        }
    }
    if (gIdleMark || session->inCallback || session->closePending) {
        return kLibNoErr;
    }
    Guard guard(session);
    gIdleMark = true;
    OSStatus last = kLibNoErr;
    while (!session->closePending && session->state != kStateClosed) {
        void* block = BlockQueue_Get(session->receiveQueue);
        if (block == nullptr) {
            break;
        }
        OSStatus status = Dispatch(session, block);
        if (status != kLibNoErr) {
            last = status;
        }
    }
    if (session->closedByPeer && !session->closePending) {
        session->closedByPeer = false;
        if (session->state != kStateDisconnected) {
            Drop(session, "Connection unexpectedly closed");
        }
    }
    if (!session->closePending && session->state != kStateClosed) {
        OSStatus status = StepStateMachine(session);
        if (status != kLibNoErr) {
            last = status;
        }
        if (session->state == kStateConnected) {
            status = IdleTransactions(session);
            if (status != kLibNoErr) {
                last = status;
            }
        }
    }
    gIdleMark = false;
    return last;
}

bool Tracker_HasSessions() {
    return gSessions != nullptr;
}

void Tracker_IdleSessions() {
    TrackerSession* session = gSessions;
    while (session != nullptr) {
        TrackerSession* next = session->next;
        Tracker_IdleSession(session);
        // A callback may have closed the next session: start over from one still listed.
        if (next != nullptr && !InList(next)) {
            break;
        }
        session = next;
    }
}

OSStatus Tracker_InjectDatagram(TrackerSession* session, const void* data, UInt32 length,
                                const NetAddress* source) {
    if (session == nullptr || session->kind == kKindTCP || data == nullptr || source == nullptr) {
        return kLibErrBadArgument;
    }
    auto* block = static_cast<NetDgramBlock*>(BlockQueue_Get(session->freeQueue));
    if (block == nullptr) {
        return kLibErrNoMemory;
    }
    block->length = length > block->capacity ? block->capacity : length;
    Mem_Copy(NetBlock_Data(block), data, block->length);
    NetAddress_Copy(&block->address, source);
    return DispatchOrQueue(session, block);
}

UInt32 Tracker_NewTransactionId(TrackerSession* session) {
    // Ids start and step at random, so a stranger cannot guess the next one.
    if (session == nullptr) {
        return UInt32(Library_Random(1000, 0x3FFFFFFF));
    }
    do {
        session->lastTransactionId += UInt32(Library_Random(1, 1000));
        if (session->lastTransactionId == 0) {
            session->lastTransactionId = 1000;
        }
    } while (FindById(session, session->lastTransactionId) != nullptr);
    return session->lastTransactionId;
}

TrackerEndpointHooks* Tracker_EndpointHooks() {
    return &gHooks;
}

bool Tracker_DatagramIntake(NetEndpoint* endpoint, const void* data, UInt32 length,
                            const NetAddress* source) {
    for (TrackerSession* session = gSessions; session != nullptr; session = session->next) {
        if (session->endpoint != endpoint) {
            continue;
        }
        bool probe = length >= kProbePrefixLength &&
                     std::memcmp(data, kProbePrefix, kProbePrefixLength) == 0;
        if (!NetAddress_Equal(source, &session->server) && !probe) {
            return false;
        }
        Tracker_InjectDatagram(session, data, length, source);
        return true;
    }
    return false;
}

bool Tracker_UsesEndpoint(NetEndpoint* endpoint) {
    for (TrackerSession* session = gSessions; session != nullptr; session = session->next) {
        if (session->endpoint == endpoint) {
            return true;
        }
    }
    return false;
}

bool Tracker_ReportUnreachable(NetEndpoint*, const NetAddress* address) {
    if (gClosing || gSessions == nullptr) {
        return false;
    }
    bool any = false;
    for (TrackerSession* session = gSessions; session != nullptr; session = session->next) {
        if (NetAddress_Equal(&session->server, address)) {
            ++session->errorReports;
            any = true;
        }
    }
    return any;
}
