// The session's request queue (block list and relayed messages, one request outstanding at a
// time) and the product-version request on a session.
#include "core/CString.h"
#include "core/Memory.h"
#include "net/TrackerInternal.h"
#include "net/TrackerMessage.h"

using namespace Tracker;

namespace {

Transaction* RequestQueue(TrackerSession* session) {
    for (Transaction* t = session->transactions; t != nullptr; t = t->next) {
        if (t->kind == kTxQueue) {
            return t;
        }
    }
    Transaction* queue = NewTransaction(session, kTxQueue, Tracker_NewTransactionId(session));
    return queue;
}

// Arms the request with the next "CXID" at its end. The queue owns the request afterwards.
OSStatus ArmQueued(TrackerSession* session, Transaction* queue, Record* request) {
    ++queue->attempt;
    MakeCxid(queue);
    OSStatus status = Record_AppendCString(request, "CXID", queue->cxid);
    Record_Dispose(queue->request);
    queue->request = request;
    return status == kLibNoErr ? ArmTransaction(session, queue) : status;
}

// Sends the request now when nothing is outstanding, else lines it up. Takes the request.
OSStatus Issue(TrackerSession* session, Record* request) {
    Transaction* queue = RequestQueue(session);
    if (queue == nullptr) {
        Record_Dispose(request);
        return kLibErrNoMemory;
    }
    if (queue->sendTime == 0) {
        return ArmQueued(session, queue, request);
    }
    OSStatus status = Tracker_ListAppend(&queue->queued, request);
    if (status != kLibNoErr) {
        Record_Dispose(request);
    }
    return status;
}

// A request of the block list: "BLOCK" or "ALLOW", then "$TARGET" unless it is everyone.
OSStatus IssueBlock(TrackerSession* session, const char* target, bool block) {
    Record* request = Record_Create(kRecordExtended);
    if (request == nullptr) {
        return kLibErrNoMemory;
    }
    OSStatus status = kLibNoErr;
    if (CStr_Compare(target, "*") != 0) {
        status = Record_AppendCString(request, "$TARGET", target);
    }
    if (status != kLibNoErr) {
        Record_Dispose(request);
        return status;
    }
    PutHead(session, request, block ? "BLOCK" : "ALLOW", "", nullptr);
    return Issue(session, request);
}

void DisposeList(Handle* list) {
    while (Record* record = Tracker_ListPop(list)) {
        Record_Dispose(record);
    }
}

Record* BlockEntry(Transaction* queue, UInt32 index) {
    Record* entry = nullptr;
    Mem_Copy(&entry, *queue->blockList + index * sizeof entry, sizeof entry);
    return entry;
}

// Moves the target to the end of the block list with its new state.
OSStatus PutBlockEntry(Transaction* queue, const char* target, bool block) {
    Record* entry = Record_Create(kRecordExtended);
    if (entry == nullptr || Record_AppendCString(entry, "TARGET", target) != kLibNoErr ||
        Record_AppendCString(entry, "STATE", block ? "BLOCK" : "") != kLibNoErr) {
        Record_Dispose(entry);
        return kLibErrNoMemory;
    }
    Handle kept = nullptr;
    while (Record* old = Tracker_ListPop(&queue->blockList)) {
        const char* oldTarget = Record_GetValue(old, "TARGET", nullptr);
        if (oldTarget != nullptr && CStr_Compare(oldTarget, target) == 0) {
            Record_Dispose(old);
        } else {
            Tracker_ListAppend(&kept, old);
        }
    }
    queue->blockList = kept;
    OSStatus status = Tracker_ListAppend(&queue->blockList, entry);
    if (status != kLibNoErr) {
        Record_Dispose(entry);
    }
    return status;
}

Transaction* FindVersion(TrackerSession* session, const char* product) {
    char wanted[kTextBytes];
    Tracker_FoldName(wanted, product);
    for (Transaction* t = session->transactions; t != nullptr; t = t->next) {
        char name[kTextBytes];
        if (t->kind == kTxVersion) {
            Tracker_FoldName(name, t->product);
            if (CStr_Compare(name, wanted) == 0) {
                return t;
            }
        }
    }
    return nullptr;
}

} // namespace

namespace Tracker {

void ClearRequestQueue(Transaction* transaction) {
    ClearTimes(transaction);
    Record_Dispose(transaction->currentMessage);
    transaction->currentMessage = nullptr;
    DisposeList(&transaction->blockList);
    DisposeList(&transaction->queued);
    DisposeList(&transaction->messages);
}

void ClearVersion(Transaction* transaction) {
    ClearTimes(transaction);
    Record_Dispose(transaction->result);
    transaction->result = nullptr;
    transaction->product[0] = '\0';
}

OSStatus ResendBlockList(TrackerSession* session) {
    Transaction* queue = RequestQueue(session);
    if (queue == nullptr) {
        return kLibNoErr;
    }
    UInt32 count = queue->blockList == nullptr
                       ? 0
                       : UInt32(Handle_GetSize(queue->blockList)) / sizeof(Record*);
    for (UInt32 i = 0; i < count; ++i) {
        Record* entry = BlockEntry(queue, i);
        const char* state = Record_GetValue(entry, "STATE", nullptr);
        OSStatus status = IssueBlock(session, Record_GetValue(entry, "TARGET", nullptr),
                                     state != nullptr && state[0] != '\0');
        if (status != kLibNoErr) {
            return status;
        }
    }
    return kLibNoErr;
}

void QueueResult(TrackerSession* session, Record* reply) {
    Transaction* queue = FindByCxid(session, Record_GetValue(reply, "CXID", nullptr));
    if (queue == nullptr || queue->kind != kTxQueue || !Outstanding(queue) ||
        !CxidMatches(queue, reply)) {
        return;
    }
    ClearTimes(queue);
    if (Record* next = Tracker_ListPop(&queue->queued)) {
        ArmQueued(session, queue, next);
    }
}

OSStatus ServerMessage(TrackerSession* session, Record* message) {
    Transaction* queue = RequestQueue(session);
    if (queue == nullptr) {
        return kLibErrNoMemory;
    }
    const char* cxid = Record_GetValue(message, "CXID", nullptr);
    if (cxid == nullptr || CStr_CompareN(cxid, queue->lastMessageCxid, kTextBytes - 1) != 0) {
        Record* kept = Record_Copy(message);
        if (kept == nullptr) {
            return kLibErrNoMemory;
        }
        if (cxid != nullptr) {
            CStr_CopyBounded(queue->lastMessageCxid, cxid, kTextBytes);
        }
        while (Record_Remove(kept, "MESSAGE") == 1 || Record_Remove(kept, "CXID") == 1) {
        }
        // The client takes messages at its own pace; a flood keeps only the newest ones.
        if (queue->messages != nullptr &&
            UInt32(Handle_GetSize(queue->messages)) / sizeof(Record*) >= kMaxKeptMessages) {
            Record_Dispose(Tracker_ListPop(&queue->messages));
        }
        OSStatus status = Tracker_ListAppend(&queue->messages, kept);
        if (status != kLibNoErr) {
            Record_Dispose(kept);
            return status;
        }
        Notify(session, nullptr, kTrackerMessageReceived);
    }
    return Answer(session, message, "", true);
}

void VersionResult(TrackerSession* session, Record* reply) {
    Transaction* transaction = FindByCxid(session, Record_GetValue(reply, "CXID", nullptr));
    if (transaction == nullptr || transaction->kind != kTxVersion || !Outstanding(transaction) ||
        !CxidMatches(transaction, reply)) {
        return;
    }
    Record* result = nullptr;
    const char* refusal = Record_GetValue(reply, "RESULT", nullptr);
    if (refusal != nullptr && refusal[0] != '\0') {
        result = Record_Create(kRecordExtended);
    } else {
        const char* product = Record_GetValue(reply, "$PRODUCT", nullptr);
        const char* version = Record_GetValue(reply, "$VERSION", nullptr);
        if (product == nullptr || product[0] == '\0' || version == nullptr || version[0] == '\0') {
            return;
        }
        result = Record_Copy(reply);
        if (result != nullptr) {
            Tracker_KeepDollarKeys(result);
        }
    }
    if (result == nullptr) {
        return;
    }
    Record_Dispose(transaction->result);
    transaction->result = result;
    ClearTimes(transaction);
    Notify(session, nullptr, kTrackerVersionAnswered);
}

} // namespace Tracker

OSStatus Tracker_SetBlocked(TrackerSession* session, const NetAddress* address, bool block) {
    if (session == nullptr) {
        return kLibErrBadArgument;
    }
    Guard guard(session);
    char target[kTextBytes] = "*";
    if (address != nullptr) {
        NetAddress_ToText(address, target);
    }
    Transaction* queue = RequestQueue(session);
    if (queue == nullptr) {
        return kLibErrNoMemory;
    }
    OSStatus status = PutBlockEntry(queue, target, block);
    return status == kLibNoErr ? IssueBlock(session, target, block) : status;
}

OSStatus Tracker_SendMessage(TrackerSession* session, const NetAddress* address, Record* record) {
    if (session == nullptr || record == nullptr) {
        return kLibErrBadArgument;
    }
    Guard guard(session);
    Record* request = Record_Copy(record);
    if (request == nullptr) {
        return kLibErrNoMemory;
    }
    OSStatus status = kLibNoErr;
    if (address != nullptr) {
        char target[kTextBytes] = "";
        NetAddress_ToText(address, target);
        status = Record_PrependCString(request, "$TARGET", target);
    }
    if (status != kLibNoErr) {
        Record_Dispose(request);
        return status;
    }
    PutHead(session, request, "MESSAGE", "", nullptr);
    return Issue(session, request);
}

Record* Tracker_TakeMessage(TrackerSession* session) {
    Transaction* queue = RequestQueue(session);
    if (queue == nullptr) {
        return session->emptyRecord;
    }
    Record_Dispose(queue->currentMessage);
    queue->currentMessage = Tracker_ListPop(&queue->messages);
    return queue->currentMessage != nullptr ? queue->currentMessage : session->emptyRecord;
}

OSStatus Tracker_SessionRequestVersion(TrackerSession* session, const char* product) {
    if (product == nullptr) {
        return kLibErrBadArgument;
    }
    Guard guard(session);
    Transaction* transaction = FindVersion(session, product);
    if (transaction == nullptr) {
        transaction = NewTransaction(session, kTxVersion, Tracker_NewTransactionId(session));
        if (transaction == nullptr) {
            return kLibErrNoMemory;
        }
        CStr_CopyBounded(transaction->product, product, kTextBytes);
        transaction->result = Record_Create(kRecordExtended);
        if (transaction->result == nullptr ||
            Record_AppendCString(transaction->result, "$PRODUCT", transaction->product) !=
                kLibNoErr) {
            DisposeTransaction(session, transaction, false);
            return kLibErrNoMemory;
        }
    }
    Record* request = Record_Create(kRecordExtended);
    if (request == nullptr ||
        Record_AppendCString(request, "$PRODUCT", transaction->product) != kLibNoErr) {
        Record_Dispose(request);
        return kLibErrNoMemory;
    }
    ++transaction->attempt;
    MakeCxid(transaction);
    PutHead(session, request, "VERSION", "", transaction->cxid);
    Record_Dispose(transaction->request);
    transaction->request = request;
    return ArmTransaction(session, transaction);
}

Record* Tracker_SessionVersionResult(TrackerSession* session, const char* product) {
    Guard guard(session);
    Tracker_IdleSession(session);
    Transaction* transaction = product != nullptr ? FindVersion(session, product) : nullptr;
    return transaction != nullptr && transaction->result != nullptr ? transaction->result
                                                                    : session->emptyRecord;
}
