// Numbered requests of a session: sending once connected, resends over datagrams, cancels and
// the time-out that gives up the connection.
#include "core/CString.h"
#include "core/Format.h"
#include "core/Memory.h"
#include "net/TrackerInternal.h"
#include "net/TrackerMessage.h"

using namespace Tracker;

namespace {

constexpr UInt32 kBaseWait = 3;
constexpr UInt32 kMostResends = 4;

bool HasCancelStep(UInt32 kind) {
    return kind == kTxInsert || kind == kTxSearch;
}

void CleanUp(Transaction* transaction) {
    switch (transaction->kind) {
    case kTxInsert:
        ClearInsert(transaction);
        break;
    case kTxSearch:
        ClearSearch(transaction);
        break;
    case kTxQueue:
        ClearRequestQueue(transaction);
        break;
    case kTxVersion:
        ClearVersion(transaction);
        break;
    case kTxProbe:
        EndProbe(transaction);
        break;
    default:
        break;
    }
}

OSStatus SendCancel(TrackerSession* session, Transaction* transaction) {
    ++transaction->attempt;
    MakeCxid(transaction);
    OSStatus status = Tracker_SendText(session, "TOLVAK CANCEL CXID=%s HOSTID=%lu",
                                       transaction->cxid, (unsigned long)session->hostId);
    if (status == kLibNoErr) {
        transaction->cancelTime = SecondsNow();
        session->lastSent = transaction->cancelTime;
        transaction->sends = 0;
        transaction->sendTime = 0;
    }
    return status;
}

void Unlink(TrackerSession* session, Transaction* transaction) {
    for (Transaction** link = &session->transactions; *link != nullptr; link = &(*link)->next) {
        if (*link == transaction) {
            *link = transaction->next;
            return;
        }
    }
}

// Elapsed seconds since a send time; "to be sent once connected" counts as long ago.
UInt32 Elapsed(UInt32 since) {
    return since == kSendWhenConnected ? kSendWhenConnected : SecondsNow() - since;
}

} // namespace

namespace Tracker {

Transaction* NewTransaction(TrackerSession* session, UInt32 kind, UInt32 id) {
    auto* transaction = reinterpret_cast<Transaction*>(Ptr_NewClear(sizeof(Transaction)));
    if (transaction == nullptr) {
        return nullptr;
    }
    transaction->kind = kind;
    transaction->id = id;
    transaction->received = -1;
    MakeCxid(transaction);
    transaction->next = session->transactions;
    session->transactions = transaction;
    return transaction;
}

Transaction* FindById(TrackerSession* session, UInt32 id) {
    for (Transaction* t = session->transactions; t != nullptr; t = t->next) {
        if (t->id == id && !t->doomed) {
            return t;
        }
    }
    return nullptr;
}

Transaction* FindByCxid(TrackerSession* session, const char* cxid) {
    return FindById(session, cxid == nullptr ? 0 : Decimal_To_UInt32(cxid));
}

void MakeCxid(Transaction* transaction) {
    CStr_FormatN(transaction->cxid, sizeof transaction->cxid, "%lu/%lu",
                 (unsigned long)transaction->id, (unsigned long)transaction->attempt);
}

bool CxidMatches(const Transaction* transaction, const Record* reply) {
    const char* cxid = Record_GetValue(reply, "CXID", nullptr);
    return cxid != nullptr && cxid[0] != '\0' && CStr_Compare(cxid, transaction->cxid) == 0;
}

bool Outstanding(const Transaction* transaction) {
    return transaction->request != nullptr && transaction->sendTime != 0;
}

void ClearTimes(Transaction* transaction) {
    Record_Dispose(transaction->request);
    transaction->request = nullptr;
    transaction->sendTime = 0;
    transaction->cancelTime = 0;
    transaction->sends = 0;
}

// Sends the request; one too large for a message would never fit, so it is not kept to be
// sent again (at the next pass or a later login).
static OSStatus SendRequest(TrackerSession* session, Transaction* transaction) {
    OSStatus status = Tracker_SendRecord(session, transaction->request);
    if (status == kTrackerErrTooLarge) {
        Record_Dispose(transaction->request);
        transaction->request = nullptr;
        transaction->sendTime = 0;
    }
    return status;
}

OSStatus ArmTransaction(TrackerSession* session, Transaction* transaction) {
    OSStatus status = kLibNoErr;
    if (session->state == kStateConnected) {
        status = SendRequest(session, transaction);
        if (status == kLibNoErr) {
            transaction->sendTime = SecondsNow();
            session->lastSent = transaction->sendTime;
        }
    } else {
        transaction->sendTime = kSendWhenConnected;
    }
    transaction->cancelTime = 0;
    transaction->sends = 0;
    return status;
}

OSStatus IdleTransaction(TrackerSession* session, Transaction* transaction) {
    OSStatus hook = kLibNoErr;
    if (transaction->kind == kTxSearch) {
        hook = SearchIdle(session, transaction);
    } else if (transaction->kind == kTxProbe) {
        hook = ProbeIdle(session, transaction);
    }
    if (hook != kLibNoErr) {
        return hook;
    }
    bool cancelling = transaction->sendTime == 0;
    UInt32 since = cancelling ? transaction->cancelTime : transaction->sendTime;
    if (since == 0) {
        return kLibNoErr;
    }
    UInt32 elapsed = Elapsed(since);
    UInt32 limit = transaction->sends + kBaseWait;
    if (transaction->sends > kMostResends && elapsed > limit) {
        Drop(session, "Transaction timeout to server");
        return kLibNoErr;
    }
    if (since != kSendWhenConnected && (elapsed <= limit || session->kind == kKindTCP)) {
        return kLibNoErr;
    }
    UInt8 sends = UInt8(transaction->sends + 1);
    if (cancelling) {
        OSStatus status = SendCancel(session, transaction);
        if (status == kLibNoErr) {
            transaction->sends = sends;
        }
        return status;
    }
    if (transaction->request == nullptr) {
        transaction->sendTime = 0;
        return kLibNoErr;
    }
    OSStatus status = SendRequest(session, transaction);
    if (status != kLibNoErr) {
        return status;
    }
    transaction->sendTime = SecondsNow();
    session->lastSent = transaction->sendTime;
    transaction->cancelTime = 0;
    transaction->sends = sends;
    return kLibNoErr;
}

OSStatus DisposeTransaction(TrackerSession* session, Transaction* transaction, bool cancel) {
    if (cancel && HasCancelStep(transaction->kind)) {
        OSStatus status = SendCancel(session, transaction);
        if (status != kLibNoErr || transaction->kind == kTxSearch) {
            UInt32 cancelTime = transaction->cancelTime;
            CleanUp(transaction);
            transaction->cancelTime = cancelTime;
        }
        return status;
    }
    CleanUp(transaction);
    ClearTimes(transaction);
    Unlink(session, transaction);
    Ptr_Dispose(transaction);
    return kLibNoErr;
}

void DisposeAll(TrackerSession* session) {
    while (session->transactions != nullptr) {
        DisposeTransaction(session, session->transactions, false);
    }
}

void DoomTransaction(Transaction* transaction) {
    CleanUp(transaction);
    ClearTimes(transaction);
    transaction->pending = false;
    transaction->doomed = true;
}

void SweepDoomed(TrackerSession* session) {
    Transaction* transaction = session->transactions;
    while (transaction != nullptr) {
        Transaction* next = transaction->next;
        if (transaction->doomed) {
            DisposeTransaction(session, transaction, false);
        }
        transaction = next;
    }
}

void RearmAll(TrackerSession* session) {
    Transaction* transaction = session->transactions;
    while (transaction != nullptr) {
        Transaction* next = transaction->next;
        if (transaction->cancelTime != 0) {
            DisposeTransaction(session, transaction, false);
        } else if (transaction->request != nullptr) {
            ArmTransaction(session, transaction);
        }
        transaction = next;
    }
}

void CancelResult(TrackerSession* session, Record* reply) {
    Transaction* transaction = FindByCxid(session, Record_GetValue(reply, "CXID", nullptr));
    if (transaction != nullptr && transaction->cancelTime != 0 && CxidMatches(transaction, reply)) {
        DisposeTransaction(session, transaction, false);
    }
}

} // namespace Tracker

OSStatus Tracker_Cancel(TrackerSession* session, UInt32 id) {
    Transaction* transaction = FindById(session, id);
    if (transaction == nullptr) {
        return kLibErrNotFound;
    }
    Guard guard(session);
    if (session->inCallback && !HasCancelStep(transaction->kind)) {
        DoomTransaction(transaction); // the code that called the client may still hold it
        return kLibNoErr;
    }
    return DisposeTransaction(session, transaction, true);
}
