#include "net/TrackerVersion.h"

#include "core/BlockQueue.h"
#include "core/CString.h"
#include "core/Memory.h"
#include "core/RecordText.h"
#include "core/Runtime.h"
#include "core/Time.h"
#include "net/Net.h"
#include "net/NetEndpoint.h"
#include "net/TrackerMessage.h"
#include "net/TrackerSession.h"
#include "net/TrackerSettings.h"

#include <cstring>

namespace {

constexpr char kReplyPrefix[] = "TOLVAK RESULT VERSION ";
constexpr UInt32 kReplyPrefixLength = 22;
constexpr UInt32 kPoolBlocks = 4;
constexpr UInt32 kEndpointSeconds = 9; // closed when more than this has passed since a send
constexpr UInt32 kResolveMilliseconds = 10000;
constexpr UInt32 kWaitDefaultMilliseconds = 6000;

bool gStarted = false;
TrackerVersionEntry* gCache = nullptr;
UInt32 gSendTime = 0;
NetEndpoint* gEndpoint = nullptr;
BlockQueue gFree;
BlockQueue gReceive;
NetAddress gServer;

// The background resolution of the server text.
NetEndpoint* gResolver = nullptr;
BlockQueue gResolverResults;
BlockQueue gResolverFree;
NetResolverBlock* gRequest = nullptr;
std::uint64_t gResolveStart = 0;

void RemoveVersionEntries(const char* product, UInt32* removed) {
    if (removed != nullptr) {
        *removed = 0;
    }
    for (TrackerVersionEntry** link = &gCache; *link != nullptr;) {
        TrackerVersionEntry* entry = *link;
        if (CStr_Compare(entry->product, product) == 0) {
            *link = entry->next;
            Record_Dispose(entry->reply);
            Ptr_Dispose(entry);
            if (removed != nullptr) {
                ++*removed;
            }
        } else {
            link = &entry->next;
        }
    }
}

// Adds an entry at the head holding record, or a new pending record when record is null.
TrackerVersionEntry* AddVersionEntry(const char* product, Record* record) {
    auto* entry = reinterpret_cast<TrackerVersionEntry*>(Ptr_NewClear(sizeof(TrackerVersionEntry)));
    if (entry == nullptr) {
        return nullptr;
    }
    if (record == nullptr) {
        record = Record_Create(kRecordExtended);
        if (record == nullptr || Record_AppendCString(record, "$PRODUCT", product) != kLibNoErr) {
            Record_Dispose(record);
            Ptr_Dispose(entry);
            return nullptr;
        }
    }
    CStr_CopyBounded(entry->product, product, sizeof entry->product);
    entry->reply = record;
    entry->next = gCache;
    gCache = entry;
    return entry;
}

void EndResolving() {
    if (gResolver != nullptr) {
        NetNameSvc_Close(gResolver);
        NetNameSvc_Dispose(gResolver);
        gResolver = nullptr;
    }
    BlockQueue_Dispose(&gResolverResults);
    BlockQueue_Dispose(&gResolverFree);
    Ptr_Dispose(gRequest);
    gRequest = nullptr;
}

void CloseVersionEndpoint() {
    if (gEndpoint != nullptr) {
        NetDgram_Dispose(gEndpoint);
        gEndpoint = nullptr;
    }
    NetPool_Free(&gFree);
    NetPool_Free(&gReceive);
    BlockQueue_Init(&gFree);
    BlockQueue_Init(&gReceive);
}

void ForgetUnsent() {
    for (TrackerVersionEntry* entry = gCache; entry != nullptr; entry = entry->next) {
        entry->unsent = false;
    }
}

OSStatus SendOne(TrackerVersionEntry* entry) {
    const char* product = Record_GetValue(entry->reply, "$PRODUCT", nullptr);
    if (product == nullptr) {
        return kLibErrBadArgument;
    }
    auto* block = static_cast<NetDgramBlock*>(BlockQueue_Get(&gFree));
    if (block == nullptr) {
        OSStatus status = NetPool_Fill(&gFree, kNetKindDgram, kPoolBlocks, kTrackerDatagramBytes);
        if (status != kLibNoErr) {
            return status;
        }
        block = static_cast<NetDgramBlock*>(BlockQueue_Get(&gFree));
        if (block == nullptr) {
            return kLibErrNoMemory;
        }
    }
    NetAddress_Copy(&block->address, &gServer);
    auto* text = reinterpret_cast<char*>(NetBlock_Data(block));
    CStr_FormatN(text, block->capacity, "TOLVAK VERSION $PRODUCT='%s'", product);
    block->length = CStr_Length(text);
    NetDgram_TakeSendError(gEndpoint);
    OSStatus status = NetDgram_Send(gEndpoint, block);
    if (status != kLibNoErr) {
        BlockQueue_Put(&gFree, block);
        return status;
    }
    // A datagram the transport refused is a failed send, although its block came back.
    status = NetDgram_TakeSendError(gEndpoint);
    if (status == kLibNoErr) {
        gSendTime = Clock_SecondsSinceStart();
    }
    return status;
}

OSStatus SendUnsent() {
    OSStatus last = kLibNoErr;
    for (TrackerVersionEntry* entry = gCache; entry != nullptr; entry = entry->next) {
        if (entry->unsent) {
            entry->unsent = false;
            OSStatus status = SendOne(entry);
            if (status != kLibNoErr) {
                last = status;
            }
        }
    }
    return last;
}

OSStatus OpenVersionEndpoint() {
    BlockQueue_Init(&gFree);
    BlockQueue_Init(&gReceive);
    OSStatus status = NetPool_Fill(&gFree, kNetKindDgram, kPoolBlocks, kTrackerDatagramBytes);
    if (status == kLibNoErr) {
        gEndpoint = NetDgram_Create(kNetProtocolTCP, nullptr, nullptr, &gFree, &gFree, &gReceive,
                                    &gReceive);
        status = gEndpoint == nullptr ? kLibErrNoMemory : NetDgram_Open(gEndpoint, nullptr);
    }
    if (status != kLibNoErr) {
        CloseVersionEndpoint();
        return status;
    }
    // The endpoint lives from its opening too, so it closes even when no send succeeds.
    gSendTime = Clock_SecondsSinceStart();
    return kLibNoErr;
}

OSStatus BeginResolving() {
    OSStatus status = Tracker_Start();
    if (status != kLibNoErr) {
        return status;
    }
    BlockQueue_Init(&gResolverResults);
    BlockQueue_Init(&gResolverFree);
    gRequest = reinterpret_cast<NetResolverBlock*>(Ptr_NewClear(sizeof(NetResolverBlock)));
    if (gRequest == nullptr) {
        return kLibErrNoMemory;
    }
    Tracker_GetServerText(gRequest->name, sizeof gRequest->name);
    gResolver =
        NetNameSvc_Create(kNetProtocolTCP, nullptr, nullptr, &gResolverResults, &gResolverFree);
    status = gResolver == nullptr ? kLibErrNoMemory : NetNameSvc_Open(gResolver);
    if (status == kLibNoErr) {
        status = NetNameSvc_ResolveName(gResolver, gRequest);
    }
    if (status != kLibNoErr) {
        EndResolving();
        return status;
    }
    gResolveStart = Clock_Milliseconds();
    return kLibNoErr;
}

// Moves a finished resolution on: opens the endpoint and sends what waits, or gives up.
void AdvanceResolving() {
    if (gResolver == nullptr) {
        return;
    }
    auto* answer = static_cast<NetResolverBlock*>(BlockQueue_Get(&gResolverResults));
    if (answer == nullptr) {
        if (Clock_Milliseconds() - gResolveStart > kResolveMilliseconds) {
            EndResolving();
            ForgetUnsent();
        }
        return;
    }
    NetAddress_Copy(&gServer, &answer->address);
    EndResolving();
    if (NetAddress_IsEmpty(&gServer) || OpenVersionEndpoint() != kLibNoErr) {
        ForgetUnsent();
        return;
    }
    SendUnsent();
}

// Nothing to idle: no session, no resolution under way, and the version endpoint closed (its
// replies are polled while it is open).
bool TrackerQuiet() {
    return gEndpoint == nullptr && gResolver == nullptr && !Tracker_HasSessions();
}

void HandleReply(NetDgramBlock* block, bool* stop) {
    auto* text = reinterpret_cast<char*>(NetBlock_Data(block));
    UInt32 length = block->length >= block->capacity ? block->capacity - 1 : block->length;
    text[length] = '\0';
    if (!NetAddress_Equal(&block->address, &gServer) || length < kReplyPrefixLength ||
        std::memcmp(text, kReplyPrefix, kReplyPrefixLength) != 0) {
        return;
    }
    Record* reply = Record_FromCString(kRecordExtended, text);
    if (reply == nullptr) {
        *stop = true;
        return;
    }
    Tracker_KeepDollarKeys(reply);
    const char* product = Record_GetValue(reply, "$PRODUCT", nullptr);
    if (product == nullptr || Record_GetValue(reply, "$VERSION", nullptr) == nullptr) {
        Record_Dispose(reply);
        return;
    }
    char name[256];
    CStr_CopyBounded(name, product, sizeof name);
    UInt32 removed = 0;
    // Only a product whose whole name fits an entry can have been asked for.
    if (CStr_Length(product) < sizeof name) {
        RemoveVersionEntries(name, &removed);
    }
    if (removed == 0) {
        Record_Dispose(reply);
        return;
    }
    if (AddVersionEntry(name, reply) == nullptr) {
        Record_Dispose(reply);
        *stop = true;
    }
}

} // namespace

OSStatus Tracker_Start() {
    if (gStarted) {
        return kLibNoErr;
    }
    OSStatus status = Library_Startup();
    if (status != kLibNoErr) {
        return status;
    }
    Library_AddIdleProc(Tracker_Idle);
    Library_SetIdleQuietTest(Tracker_Idle, TrackerQuiet);
    status = Net_Initialize(kNetFamilyTCP);
    if (status != kLibNoErr) {
        return status;
    }
    gStarted = true;
    return kLibNoErr;
}

OSStatus Tracker_RequestVersion(TrackerSession* session, const char* product) {
    if (session != nullptr) {
        return Tracker_SessionRequestVersion(session, product);
    }
    if (product == nullptr) {
        return kLibErrBadArgument;
    }
    RemoveVersionEntries(product, nullptr);
    TrackerVersionEntry* entry = AddVersionEntry(product, nullptr);
    if (entry == nullptr) {
        return kLibErrNoMemory;
    }
    if (gEndpoint != nullptr) {
        return SendOne(entry);
    }
    entry->unsent = true;
    if (gResolver != nullptr) {
        return kLibNoErr;
    }
    OSStatus status = BeginResolving();
    if (status != kLibNoErr) {
        entry->unsent = false;
    }
    return status;
}

Record* Tracker_GetVersionResult(TrackerSession* session, const char* product) {
    if (session != nullptr) {
        return Tracker_SessionVersionResult(session, product);
    }
    if (product == nullptr) {
        return nullptr;
    }
    Tracker_PollVersionReplies();
    for (TrackerVersionEntry* entry = gCache; entry != nullptr; entry = entry->next) {
        if (entry->reply != nullptr && CStr_Compare(entry->product, product) == 0) {
            return entry->reply;
        }
    }
    return nullptr;
}

OSStatus Tracker_WaitForVersion(TrackerSession* session, const char* product,
                                UInt32 limitMilliseconds, char* versionOut) {
    versionOut[0] = '\0';
    OSStatus status = Tracker_RequestVersion(session, product);
    if (status != kLibNoErr) {
        return status;
    }
    if (limitMilliseconds == 0 || limitMilliseconds > kWaitDefaultMilliseconds) {
        limitMilliseconds = kWaitDefaultMilliseconds;
    }
    std::uint64_t deadline = Clock_Milliseconds() + limitMilliseconds;
    for (;;) {
        Net_IdlePass();
        Record* result = Tracker_GetVersionResult(session, product);
        if (result == nullptr) {
            return kLibErrTimedOut;
        }
        if (const char* version = Record_GetValue(result, "$VERSION", nullptr)) {
            CStr_CopyBounded(versionOut, version, 256);
            return kLibNoErr;
        }
        if (Record_IsEmpty(result)) {
            return kLibErrNotFound;
        }
        if (Clock_Milliseconds() > deadline) {
            return kLibErrTimedOut;
        }
    }
}

void Tracker_Idle() {
    Tracker_IdleSessions();
    Tracker_PollVersionReplies();
}

void Tracker_PollVersionReplies() {
    AdvanceResolving();
    if (gEndpoint == nullptr) {
        return;
    }
    bool stop = false;
    while (!stop) {
        auto* block = static_cast<NetDgramBlock*>(BlockQueue_Get(&gReceive));
        if (block == nullptr) {
            break;
        }
        HandleReply(block, &stop);
        if (stop) {
            // The block waits at the head of the queue for the next poll.
            BlockQueue rest;
            BlockQueue_Init(&rest);
            BlockQueue_MoveAll(&rest, &gReceive);
            BlockQueue_Put(&gReceive, block);
            BlockQueue_MoveAll(&gReceive, &rest);
            return;
        }
        BlockQueue_Put(&gFree, block);
    }
    if (BlockQueue_IsEmpty(&gReceive) && Clock_SecondsSinceStart() - gSendTime > kEndpointSeconds) {
        CloseVersionEndpoint();
        gSendTime = 0;
    }
}

bool Tracker_VersionEndpointIsOpen() {
    return gEndpoint != nullptr;
}

bool Tracker_VersionServerAddress(NetAddress* out) {
    NetAddress_Copy(out, &gServer);
    return gEndpoint != nullptr;
}

void Tracker_ResetVersionQuery() {
    EndResolving();
    CloseVersionEndpoint();
    gSendTime = 0;
    while (gCache != nullptr) {
        TrackerVersionEntry* entry = gCache;
        gCache = entry->next;
        Record_Dispose(entry->reply);
        Ptr_Dispose(entry);
    }
    NetAddress_Clear(&gServer);
}
