// Peer introductions through the server: MATCH and INVITE requests, the server's packets that
// pass them on, the pending introductions the client takes, and which to ask for by the NAT
// kinds of both sides.
#include "core/CString.h"
#include "core/Memory.h"
#include "core/Runtime.h"
#include "net/TrackerInternal.h"
#include "net/TrackerMessage.h"

using namespace Tracker;

namespace {

constexpr UInt32 kMatchWaitMilliseconds = 1000;
constexpr UInt32 kPeerTimeToLive = 2;

// Columns: peer 0-1, 2, 3, 4, 5-6.
constexpr UInt8 kVerdicts[5][5] = {
    {0, 0, 0, 0, 0}, // this side 0 or 1
    {0, 4, 4, 1, 0}, // 2
    {0, 4, 1, 1, 0}, // 3
    {0, 2, 2, 1, 0}, // 4
    {0, 2, 2, 1, 0}, // 5 or 6
};

UInt32 VerdictIndex(NatKind kind) {
    if (kind <= kNatUnknown) {
        return 0;
    }
    return kind >= kNatPermissive ? 4 : kind - 1;
}

OSStatus Request(TrackerSession* session, UInt32 kind, const NetAddress* own,
                 const NetAddress* peer) {
    if (session == nullptr || peer == nullptr) {
        return kLibErrBadArgument;
    }
    Guard guard(session);
    NetAddress sender;
    NetAddress_Clear(&sender);
    if (own != nullptr) {
        NetAddress_Copy(&sender, own);
    }
    if (session->kind == kKindCallerEndpoint && NetAddress_IsEmpty(&sender)) {
        NetAddress_Copy(&sender, &session->publicAddress);
    }
    Transaction* transaction = NewTransaction(session, kind, Tracker_NewTransactionId(session));
    if (transaction == nullptr) {
        return kLibErrNoMemory;
    }
    transaction->tcpMethod = true;
    NetAddress_Copy(&transaction->first, &sender);
    NetAddress_Copy(&transaction->second, peer);
    char senderText[kNetAddressTextSize] = "";
    char targetText[kNetAddressTextSize] = "";
    NetAddress_ToText(&sender, senderText);
    NetAddress_ToText(peer, targetText);
    Record* request = Record_Create(kRecordExtended);
    OSStatus status = request == nullptr ? kLibErrNoMemory : kLibNoErr;
    if (status == kLibNoErr) {
        status = Record_AppendCString(request, "$SENDER", senderText);
    }
    if (status == kLibNoErr) {
        status = Record_AppendCString(request, "$TARGET", targetText);
    }
    if (status == kLibNoErr && kind == kTxMatch) {
        status = Record_AppendCString(request, "$METHOD", "UDP");
    }
    if (status != kLibNoErr) {
        Record_Dispose(request);
        DisposeTransaction(session, transaction, false);
        return status;
    }
    ++transaction->attempt;
    MakeCxid(transaction);
    PutHead(session, request, kind == kTxMatch ? "MATCH" : "INVITE", "REQUEST", transaction->cxid);
    transaction->request = request;
    return ArmTransaction(session, transaction);
}

bool TakeIntroduction(TrackerSession* session, UInt32 kind, bool* tcpMethod, NetAddress* first,
                      NetAddress* second) {
    NetAddress_Clear(first);
    NetAddress_Clear(second);
    if (tcpMethod != nullptr) {
        *tcpMethod = false;
    }
    Transaction* found = nullptr;
    for (Transaction* t = session->transactions; t != nullptr && found == nullptr; t = t->next) {
        if (t->kind == kind && t->pending && !t->doomed) {
            found = t;
        }
    }
    if (found == nullptr) {
        return false;
    }
    NetAddress_Copy(first, &found->first);
    NetAddress_Copy(second, &found->second);
    if (tcpMethod != nullptr) {
        *tcpMethod = found->tcpMethod;
    }
    // Taken from a callback, the introductions may be what a walk of the list holds next.
    for (Transaction* t = session->transactions; t != nullptr; t = t->next) {
        if (t->pending && (t->kind == kTxMatch || t->kind == kTxInvite)) {
            DoomTransaction(t);
        }
    }
    if (session->depth == 0) {
        SweepDoomed(session);
    }
    return true;
}

// Introductions wait for the client to take the newest; a flood keeps only the newest ones.
void EndOldestIntroductionWhenFull(TrackerSession* session) {
    UInt32 waiting = 0;
    Transaction* oldest = nullptr;
    for (Transaction* t = session->transactions; t != nullptr; t = t->next) {
        if (t->pending && !t->doomed) {
            ++waiting;
            oldest = t; // the list runs newest first
        }
    }
    if (waiting >= kMaxWaitingIntroductions) {
        DoomTransaction(oldest);
        if (session->depth == 0) {
            SweepDoomed(session);
        }
    }
}

} // namespace

namespace Tracker {

OSStatus ServerIntroduction(TrackerSession* session, Record* packet, bool invite) {
    NetAddress sender;
    NetAddress target;
    const char* error = nullptr;
    if (!ParseAddress(Record_GetValue(packet, "$SENDER", nullptr), &sender)) {
        error = invite ? "Invalid $SENDER in INVITE packet" : "Invalid $SENDER in MATCH packet";
    } else if (!ParseAddress(Record_GetValue(packet, "$TARGET", nullptr), &target)) {
        error = invite ? "Invalid $TARGET in INVITE packet" : "Invalid $TARGET in MATCH packet";
    }
    if (error == nullptr) {
        EndOldestIntroductionWhenFull(session);
        Transaction* introduction = NewTransaction(session, invite ? kTxInvite : kTxMatch,
                                                   Tracker_NewTransactionId(session));
        if (introduction == nullptr) {
            return kLibErrNoMemory;
        }
        const char* method = Record_GetValue(packet, "$METHOD", nullptr);
        introduction->pending = true;
        introduction->tcpMethod = invite && method != nullptr && CStr_Compare(method, "TCP") == 0;
        NetAddress_Copy(&introduction->first, &target);
        NetAddress_Copy(&introduction->second, &sender);
    }
    OSStatus status = Answer(session, packet, error != nullptr ? error : "", false);
    if (status != kLibNoErr || error != nullptr) {
        return status;
    }
    Notify(session, nullptr, invite ? kTrackerInviteReceived : kTrackerMatchReceived);
    TrackerEndpointHooks* hooks = Tracker_EndpointHooks();
    auto notice = invite ? hooks->inviteNotice : hooks->matchNotice;
    if (session->kind == kKindCallerEndpoint && notice != nullptr && !session->closePending) {
        return notice(session->endpoint, &sender);
    }
    return kLibNoErr;
}

void IntroductionResult(TrackerSession* session, Record* reply, UInt32 kind) {
    Transaction* transaction = FindByCxid(session, Record_GetValue(reply, "CXID", nullptr));
    if (transaction != nullptr && transaction->kind == kind && Outstanding(transaction) &&
        CxidMatches(transaction, reply)) {
        DisposeTransaction(session, transaction, false);
    }
}

} // namespace Tracker

OSStatus Tracker_Match(TrackerSession* session, const NetAddress* own, const NetAddress* peer) {
    return Request(session, kTxMatch, own, peer);
}

OSStatus Tracker_Invite(TrackerSession* session, const NetAddress* own, const NetAddress* peer) {
    return Request(session, kTxInvite, own, peer);
}

bool Tracker_TakeMatch(TrackerSession* session, NetAddress* first, NetAddress* second) {
    return TakeIntroduction(session, kTxMatch, nullptr, first, second);
}

bool Tracker_TakeInvite(TrackerSession* session, bool* tcpMethod, NetAddress* first,
                        NetAddress* second) {
    return TakeIntroduction(session, kTxInvite, tcpMethod, first, second);
}

UInt32 Tracker_VerdictOfKinds(NatKind own, NatKind peer) {
    if (own > kNatDirect || peer > kNatDirect) {
        return kTrackerVerdictNothing;
    }
    return kVerdicts[VerdictIndex(own)][VerdictIndex(peer)];
}

UInt32 Tracker_ConnectVerdict(TrackerSession* session, bool tcp, const NetAddress* local,
                              const NetAddress* peer) {
    return Tracker_VerdictOfKinds(Tracker_NatKindOfPort(session, tcp, local, nullptr),
                                  Tracker_PeerNatKind(session, peer));
}

bool Tracker_PeerPing(NetEndpoint* endpoint, const NetAddress* local, const NetAddress* peer) {
    TrackerSession* session = Sessions();
    while (session != nullptr && session->endpoint != endpoint) {
        session = session->next;
    }
    if (session == nullptr) {
        return false;
    }
    Guard guard(session);
    UInt32 verdict = Tracker_ConnectVerdict(session, false, local, peer);
    NetAddress own;
    if (verdict == kTrackerVerdictInvite) {
        if (Handle text = Handle_FromData("TOLVAK RESULT PING", 18)) {
            UInt32 timeToLive = 60;
            NetDgram_Control(endpoint, &timeToLive, kNetControlTimeToLive, kPeerTimeToLive);
            Net_SendHandle(endpoint, peer, text);
            NetDgram_Control(endpoint, nullptr, kNetControlTimeToLive, timeToLive);
            Handle_Dispose(text);
        }
        Tracker_NatKindOfPort(session, false, local, &own);
        Tracker_Invite(session, &own, peer);
        return true;
    }
    if (verdict == kTrackerVerdictMatch) {
        Tracker_NatKindOfPort(session, false, local, &own);
        Tracker_Match(session, &own, peer);
        Library_Delay(kMatchWaitMilliseconds);
    }
    return false;
}
