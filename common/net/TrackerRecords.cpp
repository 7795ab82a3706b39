// Records kept by the tracker server: inserting them, searching by kind and keys, fetching the
// matches in numbered pages and the server's notices that a result set changed.
#include "core/CString.h"
#include "core/Format.h"
#include "core/Memory.h"
#include "core/Runtime.h"
#include "net/TrackerInternal.h"
#include "net/TrackerMessage.h"

using namespace Tracker;

namespace {

constexpr UInt32 kPageSpan = 5; // a page holds its first record and up to five after it
constexpr UInt32 kSlowPageTicks = 180;
constexpr UInt32 kFastPageTicks = 15;
constexpr UInt32 kFewReplies = 2;
// A caller's own LIMIT is honoured up to this many slots.
constexpr UInt32 kLargestLimit = 1000;

const char* WordOfRecordKind(UInt32 kind) {
    static const char* const kWords[] = {"HOST", "SCORE", "DATA"};
    return kind < 3 ? kWords[kind] : "HOST";
}

void RemoveAll(Record* record, const char* key) {
    while (Record_Remove(record, key) == 1) {
    }
}

void KindText(TrackerSession* session, const Record* record, char* out) {
    const char* kind = Record_GetValue(record, "$KIND", nullptr);
    if (kind == nullptr || kind[0] == '\0') {
        kind = session->kindText;
    }
    CStr_CopyUpper(out, kind, kTextBytes);
}

// Finds the transaction of the id, or makes one of the kind; another kind holding it: -7002.
OSStatus FindOrMake(TrackerSession* session, UInt32 id, UInt32 kind, Transaction** out) {
    *out = FindById(session, id);
    if (*out != nullptr) {
        return (*out)->kind == kind ? kLibNoErr : kLibErrBadState;
    }
    *out = NewTransaction(session, kind, id);
    return *out == nullptr ? kLibErrNoMemory : kLibNoErr;
}

// The request: a copy of the record under "$KIND" = kind text.
Record* KindedCopy(const Record* record, const char* kindText) {
    Record* request = Record_Copy(record);
    if (request == nullptr) {
        return nullptr;
    }
    RemoveAll(request, "$KIND");
    if (Record_PrependCString(request, "$KIND", kindText) != kLibNoErr) {
        Record_Dispose(request);
        return nullptr;
    }
    return request;
}

OSStatus AddAddressFacts(TrackerSession* session, const Record* record, Record* request) {
    char address[kTextBytes] = "";
    char privates[kTextBytes] = "";
    char word[kTextBytes] = "";
    const char* given = Record_GetValue(record, "$ADDRESS", nullptr);
    if (!Tracker_DescribeAddress(session, given, address, privates, word)) {
        return kLibNoErr;
    }
    OSStatus status = kLibNoErr;
    if (given != nullptr && given[0] != '\0' && address[0] != '\0' &&
        CStr_Compare(given, address) != 0) {
        RemoveAll(request, "$ADDRESS");
        status = Record_PrependCString(request, "$ADDRESS", address);
    }
    if (status == kLibNoErr && privates[0] != '\0' &&
        Record_GetValue(record, "$PRIVATE", nullptr) == nullptr) {
        status = Record_PrependCString(request, "$PRIVATE", privates);
    }
    if (status == kLibNoErr && word[0] != '\0' &&
        Record_GetValue(record, "$NETWORK", nullptr) == nullptr) {
        status = Record_PrependCString(request, "$NETWORK", word);
    }
    return status;
}

OSStatus ArmWithHead(TrackerSession* session, Transaction* transaction, const char* command) {
    ++transaction->attempt;
    MakeCxid(transaction);
    PutHead(session, transaction->request, command, WordOfRecordKind(transaction->recordKind),
            transaction->cxid);
    return ArmTransaction(session, transaction);
}

Transaction* FindSearch(TrackerSession* session, UInt32 id) {
    Transaction* transaction = FindById(session, id);
    return transaction != nullptr && transaction->kind == kTxSearch ? transaction : nullptr;
}

void FreeSlots(Transaction* transaction) {
    for (UInt32 i = 0; i < transaction->slotCount; ++i) {
        Record_Dispose(transaction->slots[i].record);
    }
    Ptr_Dispose(transaction->slots);
    transaction->slots = nullptr;
    transaction->slotCount = 0;
    transaction->total = 0;
    transaction->received = -1;
}

OSStatus MakeSlots(Transaction* transaction, UInt32 count) {
    FreeSlots(transaction);
    if (count == 0) {
        transaction->received = 0;
        return kLibNoErr;
    }
    transaction->slots =
        reinterpret_cast<ResultSlot*>(Ptr_NewClear(std::int32_t(count * sizeof(ResultSlot))));
    if (transaction->slots == nullptr) {
        return kLibErrNoMemory;
    }
    transaction->slotCount = count;
    for (UInt32 i = 0; i < count; ++i) {
        Record* record = Record_Create(kRecordExtended);
        transaction->slots[i] = {record, 1};
        if (record == nullptr ||
            Record_AppendCString(record, "$KIND", transaction->kindText) != kLibNoErr) {
            FreeSlots(transaction);
            return kLibErrNoMemory;
        }
    }
    transaction->total = count;
    transaction->received = 0;
    return kLibNoErr;
}

bool AllReceived(const Transaction* transaction) {
    return transaction->received >= 0 && UInt32(transaction->received) == transaction->slotCount;
}

// The next page to ask for, as "a-b" or "a"; empty when there is nothing to ask for.
void BuildPage(TrackerSession* session, Transaction* transaction, char* page) {
    page[0] = '\0';
    if (transaction->countOnly || AllReceived(transaction) || transaction->slotCount == 0) {
        return;
    }
    if (session->kind == kKindTCP) {
        for (UInt32 i = 0; i < transaction->slotCount; ++i) {
            transaction->slots[i].stamp = 0;
        }
        if (transaction->slotCount == 1) {
            CStr_Copy(page, "1");
        } else {
            CStr_FormatN(page, kTextBytes, "1-%lu", (unsigned long)transaction->slotCount);
        }
        return;
    }
    for (UInt32 i = 0; i < transaction->slotCount; ++i) {
        if (transaction->slots[i].stamp == 1) {
            UInt32 a = i + 1;
            UInt32 b =
                a + kPageSpan < transaction->slotCount ? a + kPageSpan : transaction->slotCount;
            if (b == a) {
                CStr_FormatN(page, kTextBytes, "%lu", (unsigned long)a);
            } else {
                CStr_FormatN(page, kTextBytes, "%lu-%lu", (unsigned long)a, (unsigned long)b);
            }
            return;
        }
    }
}

OSStatus SendLookup(TrackerSession* session, Transaction* transaction, const char* page) {
    transaction->lastLookupTicks = TicksNow();
    transaction->repliesSinceLookup = 0;
    session->lastSent = SecondsNow();
    bool range = CStr_FindAnyOf(page, "-,") != nullptr;
    return Tracker_SendText(session,
                            range ? "TOLVAK LOOKUP CXID=%s HOSTID=%lu RECORDS='%s'"
                                  : "TOLVAK LOOKUP CXID=%s HOSTID=%lu RECORD=%s",
                            transaction->cxid, (unsigned long)session->hostId, page);
}

bool IsRefusal(const Record* reply) {
    const char* result = Record_GetValue(reply, "RESULT", nullptr);
    return result != nullptr && result[0] != '\0';
}

} // namespace

namespace Tracker {

void ClearInsert(Transaction* transaction) {
    Record_Dispose(transaction->kept);
    transaction->kept = nullptr;
    ClearTimes(transaction);
}

void ClearSearch(Transaction* transaction) {
    FreeSlots(transaction);
    Record_Dispose(transaction->kept);
    transaction->kept = nullptr;
    ClearTimes(transaction);
    transaction->lastLookupTicks = 0;
    transaction->repliesSinceLookup = 0;
    transaction->notice = false;
    transaction->countOnly = false;
}

OSStatus SearchIdle(TrackerSession* session, Transaction* transaction) {
    if (session->kind == kKindTCP || transaction->slotCount == 0 || AllReceived(transaction)) {
        return kLibNoErr;
    }
    UInt32 wait = transaction->repliesSinceLookup <= kFewReplies ? kSlowPageTicks : kFastPageTicks;
    if (TicksNow() - transaction->lastLookupTicks <= wait) {
        return kLibNoErr;
    }
    char page[kTextBytes];
    BuildPage(session, transaction, page);
    return page[0] == '\0' ? kLibNoErr : SendLookup(session, transaction, page);
}

void InsertResult(TrackerSession* session, Record* reply) {
    Transaction* transaction = FindByCxid(session, Record_GetValue(reply, "CXID", nullptr));
    if (transaction == nullptr || transaction->kind != kTxInsert || !Outstanding(transaction) ||
        !CxidMatches(transaction, reply)) {
        return;
    }
    if (IsRefusal(reply)) {
        ClearInsert(transaction);
        return;
    }
    Notify(session, transaction, kTrackerInsertAccepted);
    ClearTimes(transaction);
}

OSStatus SearchResult(TrackerSession* session, Record* reply) {
    Transaction* transaction = FindByCxid(session, Record_GetValue(reply, "CXID", nullptr));
    if (transaction == nullptr || transaction->kind != kTxSearch || !Outstanding(transaction) ||
        !CxidMatches(transaction, reply)) {
        return kLibNoErr;
    }
    if (IsRefusal(reply)) {
        ClearSearch(transaction);
        return kLibNoErr;
    }
    const char* kind = Record_GetValue(reply, "$KIND", nullptr);
    if (kind == nullptr || Record_GetValue(reply, "COUNT", nullptr) == nullptr ||
        CStr_Compare(kind, transaction->kindText) != 0) {
        return kLibNoErr;
    }
    ClearTimes(transaction);
    UInt32 count = Tracker_GetNumber(reply, "COUNT");
    char page[kTextBytes] = "";
    if (transaction->countOnly) {
        transaction->total = count;
    } else {
        // The server announces no more records than the search allowed it to.
        if (count > transaction->asked) {
            count = transaction->asked;
        }
        OSStatus status = MakeSlots(transaction, count);
        if (status != kLibNoErr) {
            return status;
        }
        BuildPage(session, transaction, page);
    }
    Notify(session, transaction, kTrackerSearchAnswered);
    if (AllReceived(transaction)) {
        Notify(session, transaction, kTrackerAllRecordsReceived);
    }
    OSStatus status = kLibNoErr;
    if (page[0] != '\0' && FindSearch(session, transaction->id) == transaction) {
        status = SendLookup(session, transaction, page);
    }
    ++transaction->generation;
    return status;
}

OSStatus LookupResult(TrackerSession* session, Record* reply) {
    Transaction* transaction = FindByCxid(session, Record_GetValue(reply, "CXID", nullptr));
    if (transaction == nullptr || transaction->kind != kTxSearch || transaction->slotCount == 0 ||
        !CxidMatches(transaction, reply)) {
        return kLibNoErr;
    }
    if (IsRefusal(reply)) {
        ClearSearch(transaction);
        return kLibNoErr;
    }
    const char* kind = Record_GetValue(reply, "$KIND", nullptr);
    UInt32 number = Tracker_GetNumber(reply, "RECORD");
    if (kind == nullptr || Record_GetValue(reply, "$UNIQUEID", nullptr) == nullptr ||
        CStr_Compare(kind, transaction->kindText) != 0 || number < 1 ||
        number > transaction->slotCount) {
        return kLibNoErr;
    }
    Record* copy = Record_Copy(reply);
    if (copy == nullptr) {
        return kLibErrNoMemory;
    }
    Tracker_KeepDollarKeys(copy);
    Tracker_ConvertTimes(copy, true, session->timeOffset);
    ResultSlot& slot = transaction->slots[number - 1];
    Record_Dispose(slot.record);
    slot = {copy, 0};
    SInt32 received = 0;
    for (UInt32 i = 0; i < transaction->slotCount; ++i) {
        Record* r = transaction->slots[i].record;
        bool onlyKind = r->first != nullptr && r->first == r->last;
        received += onlyKind ? 0 : 1;
    }
    transaction->received = received;
    ++transaction->repliesSinceLookup;
    ++transaction->generation;
    Notify(session, transaction, kTrackerRecordReceived);
    if (FindSearch(session, transaction->id) == transaction && AllReceived(transaction)) {
        Notify(session, transaction, kTrackerAllRecordsReceived);
    }
    return kLibNoErr;
}

OSStatus SearchNotice(TrackerSession* session, Record* message) {
    Transaction* transaction = FindByCxid(session, Record_GetValue(message, "CXID", nullptr));
    if (transaction == nullptr || transaction->kind != kTxSearch) {
        return kLibNoErr;
    }
    if (CxidMatches(transaction, message)) {
        ++transaction->generation;
        transaction->notice = true;
        Notify(session, transaction, kTrackerSearchNotice);
    }
    return Answer(session, message, "", false);
}

} // namespace Tracker

namespace {

// The common start of an insert or a search: the transaction of the id, cleared, holding a
// copy of the caller's record, its kind text and the request under "$KIND".
OSStatus BeginRecordRequest(TrackerSession* session, UInt32 id, UInt32 kind, UInt32 recordKind,
                            const Record* record, Transaction** out) {
    OSStatus status = FindOrMake(session, id, kind, out);
    if (status != kLibNoErr) {
        return status;
    }
    Transaction* transaction = *out;
    if (kind == kTxInsert) {
        ClearInsert(transaction);
    } else {
        ClearSearch(transaction);
    }
    transaction->kept = Record_Copy(record);
    transaction->recordKind = recordKind;
    KindText(session, record, transaction->kindText);
    if (transaction->kept != nullptr) {
        transaction->request = KindedCopy(record, transaction->kindText);
    }
    return transaction->request == nullptr ? kLibErrNoMemory : kLibNoErr;
}

// Arms the request, or on any failure disposes the transaction.
OSStatus FinishRecordRequest(TrackerSession* session, UInt32 id, Transaction* transaction,
                             OSStatus status, const char* command) {
    if (status == kLibNoErr) {
        status = ArmWithHead(session, transaction, command);
    }
    if (status != kLibNoErr && transaction != nullptr && FindById(session, id) == transaction) {
        DisposeTransaction(session, transaction, false);
    }
    return status;
}

} // namespace

OSStatus Tracker_Insert(TrackerSession* session, UInt32 id, UInt32 recordKind, Record* record) {
    if (session == nullptr || record == nullptr || recordKind > kTrackerRecordData) {
        return kLibErrBadArgument;
    }
    Guard guard(session);
    Transaction* transaction = nullptr;
    OSStatus status = BeginRecordRequest(session, id, kTxInsert, recordKind, record, &transaction);
    if (status == kLibErrBadState) {
        return status;
    }
    if (status == kLibNoErr) {
        status = AddAddressFacts(session, record, transaction->request);
    }
    return FinishRecordRequest(session, id, transaction, status, "INSERT");
}

OSStatus Tracker_Search(TrackerSession* session, UInt32 id, UInt32 recordKind, UInt32 flags,
                        Record* record) {
    if (session == nullptr || record == nullptr || recordKind > kTrackerRecordData) {
        return kLibErrBadArgument;
    }
    Guard guard(session);
    Transaction* transaction = nullptr;
    OSStatus status = BeginRecordRequest(session, id, kTxSearch, recordKind, record, &transaction);
    if (status == kLibErrBadState) {
        return status;
    }
    Record* request = status == kLibNoErr ? transaction->request : nullptr;
    if (transaction != nullptr) {
        ++transaction->generation;
        transaction->reportedGeneration = 0;
        transaction->asked = kSearchLimit;
    }
    if (status == kLibNoErr && (flags & kTrackerSearchNotify) != 0 &&
        Record_GetValue(record, "NOTIFY", nullptr) == nullptr) {
        status = Record_AppendCString(request, "NOTIFY", "");
    }
    if (status == kLibNoErr) {
        if (Record_GetValue(record, "COUNT", nullptr) != nullptr) {
            transaction->countOnly = true;
        } else if ((flags & kTrackerSearchCountOnly) != 0) {
            transaction->countOnly = true;
            status = Record_AppendCString(request, "COUNT", "");
        } else if (const char* limit = Record_GetValue(record, "LIMIT", nullptr)) {
            UInt32 asked = Decimal_To_UInt32(limit);
            transaction->asked = asked < kLargestLimit ? asked : kLargestLimit;
        } else {
            status = Tracker_AppendNumber(request, "LIMIT", kSearchLimit);
        }
    }
    return FinishRecordRequest(session, id, transaction, status, "SEARCH");
}

UInt32 Tracker_SearchStatus(TrackerSession* session, UInt32 id, SInt32* received, UInt32* total,
                            bool* notice) {
    *received = 0;
    *total = 0;
    *notice = false;
    Guard guard(session);
    Library_Idle();
    Transaction* transaction = FindSearch(session, id);
    if (transaction == nullptr) {
        return 0;
    }
    if (transaction->slotCount > 0) {
        *received = transaction->received;
        *total = transaction->slotCount;
    } else {
        *received = Outstanding(transaction) ? -1 : 0;
        *total = transaction->countOnly ? transaction->total : 0;
    }
    *notice = transaction->notice;
    transaction->reportedGeneration = transaction->generation;
    return transaction->generation;
}

Record* Tracker_GetSearchRecord(TrackerSession* session, UInt32 id, UInt32 index) {
    Transaction* transaction = FindSearch(session, id);
    if (transaction == nullptr) {
        return nullptr;
    }
    if (index >= transaction->slotCount || transaction->countOnly) {
        return session->emptyRecord;
    }
    return transaction->slots[index].record;
}

bool Tracker_IsInserted(TrackerSession* session, UInt32 id) {
    Transaction* transaction = FindById(session, id);
    return transaction != nullptr && transaction->kind == kTxInsert &&
           transaction->kept != nullptr && !Outstanding(transaction);
}

OSStatus Tracker_ReinsertHosts(TrackerSession* session) {
    Guard guard(session);
    for (Transaction* t = session->transactions; t != nullptr; t = t->next) {
        if (t->kind != kTxInsert || t->recordKind != kTrackerRecordHost || t->kept == nullptr) {
            continue;
        }
        Record* copy = Record_Copy(t->kept);
        if (copy == nullptr) {
            return kLibErrNoMemory;
        }
        OSStatus status = Tracker_Insert(session, t->id, kTrackerRecordHost, copy);
        Record_Dispose(copy);
        if (status != kLibNoErr) {
            return status;
        }
    }
    return kLibNoErr;
}
