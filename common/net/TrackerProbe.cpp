// What the outside world sees of the local ports: public addresses and NAT kinds learnt from
// where the server's answers come from, the module's table of noted ports, and the facts host
// records carry.
#include "core/CString.h"
#include "core/Format.h"
#include "core/Memory.h"
#include "net/Net.h"
#include "net/TrackerInternal.h"
#include "net/TrackerMessage.h"

using namespace Tracker;

namespace {

constexpr UInt32 kMostLocalAddresses = 10;
// The table keeps the newest entries; a long-running process cannot grow it without end.
constexpr UInt32 kHostTableCeiling = 64;
constexpr UInt32 kLoopbackHost = 0x7F000001;

struct HostEntry {
    HostEntry* next;
    UInt16 localPort;
    UInt16 publicPort;
    UInt32 publicHost;
    NatKind kind;
    UInt32 noted;
    bool tcp;
};

HostEntry* gHosts = nullptr;

const char* const kWords[] = {"Restrictive", "Consistent", "Protective", "Permissive", "Direct"};

UInt16 PortOf(const NetAddress* address) {
    UInt16 port = 0;
    UInt32 host = 0;
    NetAddress_GetInet(address, &port, &host);
    return port;
}

UInt32 HostOf(const NetAddress* address) {
    UInt16 port = 0;
    UInt32 host = 0;
    NetAddress_GetInet(address, &port, &host);
    return host;
}

bool IsLocalHost(UInt32 host) {
    NetAddress local[kMostLocalAddresses];
    UInt32 count = Net_GetLocalAddresses(kNetProtocolTCP, local, kMostLocalAddresses);
    for (UInt32 i = 0; i < count && i < kMostLocalAddresses; ++i) {
        if (HostOf(&local[i]) == host) {
            return true;
        }
    }
    return false;
}

HostEntry* FindHost(UInt16 port, UInt32 host, bool withHost) {
    bool local = !withHost || IsLocalHost(host);
    for (HostEntry* e = gHosts; e != nullptr; e = e->next) {
        if (local ? e->localPort == port : (e->publicHost == host && e->publicPort == port)) {
            return e;
        }
    }
    return nullptr;
}

void TrimHostTable() {
    UInt32 count = 0;
    for (HostEntry** link = &gHosts; *link != nullptr;) {
        if (++count > kHostTableCeiling) {
            HostEntry* old = *link;
            *link = old->next;
            Ptr_Dispose(old);
        } else {
            link = &(*link)->next;
        }
    }
}

HostEntry* NoteHost(UInt16 localPort, UInt16 publicPort, UInt32 publicHost, NatKind kind,
                    bool tcp) {
    HostEntry* entry = FindHost(localPort, 0, false);
    if (entry == nullptr) {
        entry = FindHost(publicPort, publicHost, true);
    }
    if (entry == nullptr) {
        entry = reinterpret_cast<HostEntry*>(Ptr_NewClear(sizeof(HostEntry)));
        if (entry == nullptr) {
            return nullptr;
        }
        entry->next = gHosts;
        gHosts = entry;
        TrimHostTable();
    }
    entry->localPort = localPort;
    if (kind > entry->kind) {
        entry->publicPort = publicHost != 0 ? publicPort : localPort;
        entry->publicHost = publicHost;
        entry->kind = kind;
    }
    entry->noted = SecondsNow();
    entry->tcp = tcp;
    return entry;
}

bool LocalAddress(TrackerSession* session, NetAddress* out) {
    NetAddress_Clear(out);
    if (session->endpoint == nullptr) {
        return false;
    }
    NetAddress remote;
    OSStatus status = session->kind == kKindTCP
                          ? NetStream_GetAddresses(session->endpoint, out, &remote)
                          : NetDgram_GetLocalAddress(session->endpoint, out);
    return status == kLibNoErr && !NetAddress_IsEmpty(out);
}

void PrivateList(TrackerSession* session, char* out) {
    out[0] = '\0';
    NetAddress local;
    if (!LocalAddress(session, &local)) {
        return;
    }
    if (HostOf(&local) != 0) {
        NetAddress_ToText(&local, out);
        return;
    }
    NetAddress all[kMostLocalAddresses];
    UInt32 count = Net_GetLocalAddresses(kNetProtocolTCP, all, kMostLocalAddresses);
    for (UInt32 i = 0; i < count && i < kMostLocalAddresses; ++i) {
        if (HostOf(&all[i]) == kLoopbackHost) {
            continue;
        }
        NetAddress one;
        NetAddress_SetInet(&one, PortOf(&local), HostOf(&all[i]));
        char text[kNetAddressTextSize];
        NetAddress_ToText(&one, text);
        if (out[0] != '\0') {
            CStr_AppendBounded(out, ", ", kTextBytes);
        }
        CStr_AppendBounded(out, text, kTextBytes);
    }
}

// The kind a found record's "$NETWORK" gives, searching the session's results for the text.
bool KindOfResult(TrackerSession* session, const char* text, NatKind* kind) {
    for (Transaction* t = session->transactions; t != nullptr; t = t->next) {
        if (t->kind != kTxSearch || t->countOnly) {
            continue;
        }
        for (UInt32 i = 0; i < t->slotCount; ++i) {
            const char* address = Record_GetValue(t->slots[i].record, "$ADDRESS", nullptr);
            if (address != nullptr && CStr_Compare(address, text) == 0) {
                *kind = KindOfWord(Record_GetValue(t->slots[i].record, "$NETWORK", nullptr));
                return true;
            }
        }
    }
    return false;
}

constexpr UInt32 kProbeWaitTicks = 300;
constexpr UInt16 kStreamIncoming = 2;
constexpr UInt32 kProbePoolBlocks = 4;

// Where a classification goes: a probe transaction, or the session itself.
struct Target {
    NatKind* kind;
    NetAddress* seen;
    bool* conflict;
};

Target TargetOf(TrackerSession* session, Transaction* probe) {
    if (probe != nullptr) {
        return {&probe->probeKind, &probe->seen, &probe->probeConflict};
    }
    return {&session->natKind, &session->publicAddress, &session->addressConflict};
}

void ClassifyFor(TrackerSession* session, Transaction* probe, const NetAddress* from,
                 const char* addressText) {
    Target target = TargetOf(session, probe);
    NetAddress reported;
    bool hasReported = ParseAddress(addressText, &reported);
    NatKind kind = kNatRestrictive;
    bool fromServerHost = HostOf(from) == HostOf(&session->server);
    if (!NetAddress_IsEmpty(&session->probe) && NetAddress_Equal(from, &session->probe)) {
        if (hasReported && NetAddress_Equal(&reported, target.seen)) {
            kind = *target.conflict ? kNatProtective : kNatConsistent;
        }
    } else if (fromServerHost && PortOf(from) != PortOf(&session->server)) {
        *target.conflict = true;
    } else if (fromServerHost) {
        if (hasReported) {
            NetAddress_Copy(target.seen, &reported);
        }
    } else {
        kind = hasReported && IsLocalHost(HostOf(&reported)) ? kNatDirect : kNatPermissive;
    }
    if (kind <= *target.kind) {
        return;
    }
    *target.kind = kind;
    UInt16 localPort = probe != nullptr ? probe->localPort : 0;
    if (probe == nullptr) {
        NetAddress local;
        LocalAddress(session, &local);
        localPort = PortOf(&local);
    }
    HostEntry* entry = NoteHost(localPort, hasReported ? PortOf(&reported) : 0,
                                hasReported ? HostOf(&reported) : 0, kind, false);
    if (entry != nullptr && Tracker_ReinsertHosts(session) == kLibNoErr) {
        Notify(session, probe, kTrackerNatKindLearned);
    }
}

// A probe answer for the probe transaction (or the session, without one). Only the server's
// host or the probe address it named may tell how this side is seen.
void ProbeAnswer(TrackerSession* session, Transaction* probe, Record* reply,
                 const NetAddress* from) {
    bool trusted =
        HostOf(from) == HostOf(&session->server) ||
        (!NetAddress_IsEmpty(&session->probe) && HostOf(from) == HostOf(&session->probe));
    if (!trusted || session->state != kStateConnected) {
        return;
    }
    const char* result = Record_GetValue(reply, "RESULT", nullptr);
    if (result != nullptr && result[0] != '\0') {
        if (probe != nullptr) {
            EndProbe(probe);
            ClearTimes(probe);
        }
        return;
    }
    ClassifyFor(session, probe, from, Record_GetValue(reply, "$ADDRESS", nullptr));
    if (probe != nullptr) {
        ClearTimes(probe);
    }
}

OSStatus ProbeDatagram(TrackerSession* session, Transaction* probe, NetDgramBlock* block) {
    NetAddress source;
    NetAddress_Copy(&source, &block->address);
    UInt32 length = block->length > block->capacity ? block->capacity : block->length;
    Handle text = nullptr;
    OSStatus status = Tracker_DecodeBlock(NetBlock_Data(block), length, nullptr, &text);
    BlockQueue_Put(&probe->probeFree, block);
    if (status != kLibNoErr) {
        return status;
    }
    Record* reply = nullptr;
    status = Tracker_NextMessage(text, &reply);
    Handle_Dispose(text);
    if (status != kLibNoErr || reply == nullptr) {
        return status;
    }
    const char* first = nullptr;
    if (Record_GetIndexed(reply, 0, &first, nullptr) != nullptr && first != nullptr &&
        CStr_Compare(first, kTrackerProtocolWord) == 0) {
        Record_Remove(reply, kTrackerProtocolWord);
    }
    const char* second = nullptr;
    Record_GetIndexed(reply, 1, &second, nullptr);
    if (second != nullptr && CStr_Compare(second, "PROBE") == 0) {
        ProbeAnswer(session, probe, reply, &source);
    }
    Record_Dispose(reply);
    return kLibNoErr;
}

Transaction* FindProbe(TrackerSession* session, bool tcp, UInt16 port) {
    for (Transaction* t = session->transactions; t != nullptr; t = t->next) {
        if (t->kind == kTxProbe && !t->doomed && t->tcp == tcp && t->localPort == port) {
            return t;
        }
    }
    return nullptr;
}

OSStatus OpenProbeEndpoint(Transaction* probe) {
    probe->probeKind = kNatUnknown;
    BlockQueue_Init(&probe->probeFree);
    BlockQueue_Init(&probe->probeReceive);
    NetAddress local;
    NetAddress_SetInet(&local, probe->localPort, 0);
    OSStatus status = NetPool_Fill(&probe->probeFree, probe->tcp ? kNetKindStream : kNetKindDgram,
                                   kProbePoolBlocks,
                                   probe->tcp ? kTrackerStreamBlockBytes : kTrackerDatagramBytes);
    if (status == kLibNoErr) {
        auto create = probe->tcp ? NetStream_Create : NetDgram_Create;
        probe->probeEndpoint =
            create(kNetProtocolTCP, nullptr, nullptr, &probe->probeFree, &probe->probeFree,
                   &probe->probeReceive, &probe->probeReceive);
        status = probe->probeEndpoint == nullptr ? kLibErrNoMemory
                 : probe->tcp                    ? NetStream_Listen(probe->probeEndpoint, &local)
                                                 : NetDgram_Open(probe->probeEndpoint, &local);
    }
    if (status != kLibNoErr) {
        if (probe->probeEndpoint == nullptr) {
            NetPool_Free(&probe->probeFree);
            BlockQueue_Dispose(&probe->probeFree);
            BlockQueue_Dispose(&probe->probeReceive);
        }
        EndProbe(probe);
    }
    return status;
}

OSStatus SendRaw(NetEndpoint* endpoint, const NetAddress* to, const char* text) {
    Handle handle = Handle_FromData(text, std::int32_t(CStr_Length(text)));
    if (handle == nullptr) {
        return kLibErrNoMemory;
    }
    OSStatus status = Net_SendHandle(endpoint, to, handle);
    Handle_Dispose(handle);
    return status;
}

OSStatus SendUDPProbe(TrackerSession* session, Transaction* probe) {
    ++probe->attempt;
    MakeCxid(probe);
    char text[kTextBytes];
    CStr_FormatN(text, sizeof text, "TOLVAK PROBE=UDP CXID=\"%s\" ", probe->cxid);
    OSStatus status = SendRaw(probe->probeEndpoint, &session->server, text);
    if (status == kLibNoErr && !NetAddress_IsEmpty(&session->probe)) {
        CStr_AppendBounded(text, " SIMPLE", sizeof text);
        status = SendRaw(probe->probeEndpoint, &session->probe, text);
    }
    probe->probeSendTicks = TicksNow();
    return status;
}

OSStatus ArmTCPProbe(TrackerSession* session, Transaction* probe) {
    Record* request = Record_Create(kRecordExtended);
    if (request == nullptr) {
        return kLibErrNoMemory;
    }
    ++probe->attempt;
    MakeCxid(probe);
    OSStatus status = kLibNoErr;
    if (IsDatagram(session)) {
        status = Record_AppendCString(request, kTrackerProtocolWord, "");
    }
    if (status == kLibNoErr) {
        status = Record_AppendCString(request, "PROBE", "TCP");
    }
    if (status == kLibNoErr) {
        status = Record_AppendCString(request, "CXID", probe->cxid);
    }
    if (status == kLibNoErr) {
        status = Tracker_AppendNumber(request, "$PORT", probe->localPort);
    }
    if (status != kLibNoErr) {
        Record_Dispose(request);
        return status;
    }
    Record_Dispose(probe->request);
    probe->request = request;
    probe->probeSendTicks = TicksNow();
    return ArmTransaction(session, probe);
}

} // namespace

namespace Tracker {

UInt32 KindOfWord(const char* word) {
    if (word == nullptr) {
        return kNatUnknown;
    }
    char upper[kTextBytes];
    CStr_CopyUpper(upper, word, sizeof upper);
    for (UInt32 i = 0; i < 5; ++i) {
        char expected[kTextBytes];
        CStr_CopyUpper(expected, kWords[i], sizeof expected);
        if (CStr_Compare(upper, expected) == 0) {
            return kNatRestrictive + i;
        }
    }
    return kNatUnknown;
}

const char* WordOfKind(NatKind kind) {
    return kind >= kNatRestrictive && kind <= kNatDirect ? kWords[kind - kNatRestrictive] : nullptr;
}

void ResetHostTable() {
    while (gHosts != nullptr) {
        HostEntry* entry = gHosts;
        gHosts = entry->next;
        Ptr_Dispose(entry);
    }
}

void Classify(TrackerSession* session, const NetAddress* from, const char* addressText) {
    ClassifyFor(session, nullptr, from, addressText);
}

void ProbeResult(TrackerSession* session, Record* reply, const NetAddress* from) {
    Transaction* named = FindByCxid(session, Record_GetValue(reply, "CXID", nullptr));
    if (named != nullptr && named->kind != kTxProbe) {
        return;
    }
    ProbeAnswer(session, named, reply, from);
}

OSStatus ProbeIdle(TrackerSession* session, Transaction* probe) {
    if (probe->probeEndpoint == nullptr) {
        return kLibNoErr;
    }
    bool endedByTime = false;
    if (!probe->tcp && !BlockQueue_IsEmpty(&probe->probeReceive)) {
        while (auto* block = static_cast<NetDgramBlock*>(BlockQueue_Get(&probe->probeReceive))) {
            OSStatus status = ProbeDatagram(session, probe, block);
            if (status != kLibNoErr) {
                return status;
            }
            if (probe->probeEndpoint == nullptr) {
                return kLibNoErr;
            }
        }
    } else if (probe->tcp && Net_GetEndpointState(probe->probeEndpoint) == kStreamIncoming) {
        // The server reached the port: nothing needs the connection itself.
        NetStream_Accept(probe->probeEndpoint, nullptr);
        probe->probeKind = kNatDirect;
        Notify(session, probe, kTrackerNatKindLearned);
    } else if (TicksNow() - probe->probeSendTicks >= kProbeWaitTicks) {
        if (probe->probeKind < kNatRestrictive) {
            probe->probeKind = kNatRestrictive;
        }
        Notify(session, probe, kTrackerNatKindLearned);
        endedByTime = true;
    }
    if (probe->probeKind != kNatDirect && !endedByTime) {
        return kLibNoErr;
    }
    if (probe->tcp && NoteHost(probe->localPort, PortOf(&probe->seen), HostOf(&probe->seen),
                               probe->probeKind, true) == nullptr) {
        return kLibErrNoMemory;
    }
    EndProbe(probe);
    return kLibNoErr;
}

void EndProbe(Transaction* probe) {
    if (probe->probeEndpoint != nullptr) {
        if (probe->tcp) {
            NetStream_Close(probe->probeEndpoint, false);
            NetStream_Dispose(probe->probeEndpoint);
        } else {
            NetDgram_Close(probe->probeEndpoint, false);
            NetDgram_Dispose(probe->probeEndpoint);
        }
        probe->probeEndpoint = nullptr;
        NetPool_Free(&probe->probeFree);
        NetPool_Free(&probe->probeReceive);
        BlockQueue_Dispose(&probe->probeFree);
        BlockQueue_Dispose(&probe->probeReceive);
    }
    probe->probeSendTicks = 0;
}

} // namespace Tracker

NatKind Tracker_NatKindOfWord(TrackerSession*, const char* word) {
    return KindOfWord(word);
}

NatKind Tracker_NatKindOfPort(TrackerSession* session, bool tcp, const NetAddress* local,
                              NetAddress* publicOut) {
    if (publicOut != nullptr) {
        NetAddress_Clear(publicOut);
    }
    if (NetAddress_IsAppleTalk(local) || PortOf(local) == 0) {
        return kNatUnknown;
    }
    Guard guard(session);
    Tracker_IdleSession(session);
    if (session->state == kStateDisconnected || session->state == kStateClosed) {
        return kNatNotKnown;
    }
    NetAddress own;
    if (!tcp && session->kind == kKindCallerEndpoint && LocalAddress(session, &own) &&
        PortOf(&own) == PortOf(local)) {
        if (publicOut != nullptr) {
            NetAddress_Copy(publicOut, &session->publicAddress);
        }
        return session->natKind;
    }
    if (Transaction* probe = FindProbe(session, tcp, PortOf(local))) {
        if (publicOut != nullptr) {
            NetAddress_Copy(publicOut, &probe->seen);
        }
        return probe->probeKind;
    }
    HostEntry* entry = FindHost(PortOf(local), 0, false);
    if (entry == nullptr) {
        return kNatUnknown;
    }
    if (publicOut != nullptr) {
        NetAddress_SetInet(publicOut, entry->publicPort, entry->publicHost);
    }
    return entry->kind;
}

const char* Tracker_NatKindName(TrackerSession* session, const char* addressText) {
    if (addressText == nullptr || addressText[0] == '\0') {
        return WordOfKind(session->natKind);
    }
    NatKind kind = kNatUnknown;
    NetAddress address;
    if (ParseAddress(addressText, &address)) {
        if (NetAddress_Equal(&address, &session->publicAddress)) {
            kind = session->natKind;
        }
        for (Transaction* t = session->transactions; t != nullptr; t = t->next) {
            if (t->kind == kTxProbe && !t->doomed && NetAddress_Equal(&t->seen, &address)) {
                kind = t->probeKind;
                break;
            }
        }
    }
    if (kind <= kNatUnknown) {
        if (const char* cut = CStr_FindAnyOf(addressText, ":, ")) {
            UInt16 port = UInt16(Decimal_To_UInt32(cut + 1));
            Transaction* probe = FindProbe(session, false, port);
            if (probe == nullptr) {
                probe = FindProbe(session, true, port);
            }
            if (probe != nullptr) {
                kind = probe->probeKind;
            }
        }
    }
    return WordOfKind(kind);
}

NatKind Tracker_PeerNatKind(TrackerSession* session, const NetAddress* peer) {
    if (session->state == kStateDisconnected || session->state == kStateClosed) {
        return kNatNotKnown;
    }
    char text[kTextBytes] = "";
    NetAddress_ToText(peer, text);
    NatKind kind = kNatUnknown;
    if (KindOfResult(session, text, &kind)) {
        return kind;
    }
    if (char* cut = CStr_FindAnyOf(text, ":, ")) {
        *cut = '\0';
        if (KindOfResult(session, text, &kind)) {
            return kind;
        }
    }
    return kNatUnknown;
}

bool Tracker_DescribeAddress(TrackerSession* session, const char* addressText, char* addressOut,
                             char* privateOut, char* natWordOut) {
    addressOut[0] = '\0';
    privateOut[0] = '\0';
    natWordOut[0] = '\0';
    HostEntry* entry = nullptr;
    NetAddress address;
    if (addressText != nullptr && addressText[0] != '\0') {
        if (ParseAddress(addressText, &address)) {
            entry = FindHost(PortOf(&address), HostOf(&address), true);
        }
    } else if (session->kind == kKindCallerEndpoint && LocalAddress(session, &address)) {
        entry = FindHost(PortOf(&address), 0, false);
    }
    if (entry == nullptr) {
        return false;
    }
    if (session->kind != kKindCallerEndpoint && entry->kind > kNatRestrictive) {
        NetAddress seen;
        NetAddress_SetInet(&seen, entry->publicPort, entry->publicHost);
        NetAddress_ToText(&seen, addressOut);
    }
    PrivateList(session, privateOut);
    if (privateOut[0] != '\0') {
        const char* word = WordOfKind(entry->kind);
        CStr_CopyBounded(natWordOut, word != nullptr ? word : "", kTextBytes);
    }
    return true;
}

OSStatus Tracker_Probe(TrackerSession* session, bool tcp, const NetAddress* local) {
    if (session == nullptr || local == nullptr || NetAddress_IsAppleTalk(local)) {
        return kLibErrBadArgument;
    }
    UInt16 port = PortOf(local);
    if (port == 0) {
        return kLibErrBadState;
    }
    Guard guard(session);
    NetAddress own;
    if (!tcp && session->kind == kKindCallerEndpoint && LocalAddress(session, &own) &&
        PortOf(&own) == port) {
        return kLibNoErr;
    }
    Transaction* probe = FindProbe(session, tcp, port);
    if (probe == nullptr) {
        probe = NewTransaction(session, kTxProbe, Tracker_NewTransactionId(session));
        if (probe == nullptr) {
            return kLibErrNoMemory;
        }
        probe->tcp = tcp;
        probe->localPort = port;
        probe->probeKind = kNatUnknown;
    }
    if (probe->probeEndpoint == nullptr) {
        OSStatus status = OpenProbeEndpoint(probe);
        if (status != kLibNoErr) {
            return status;
        }
    }
    return tcp ? ArmTCPProbe(session, probe) : SendUDPProbe(session, probe);
}

bool Tracker_ResolveHostRecord(TrackerSession* session, Record* record, NetAddress* addressOut,
                               NatKind* kindOut) {
    NetAddress_Clear(addressOut);
    *kindOut = kNatUnknown;
    if (record == nullptr || record->first == nullptr || record->first == record->last) {
        return false;
    }
    bool found = false;
    if (const char* word = Record_GetValue(record, "$NETWORK", nullptr)) {
        *kindOut = KindOfWord(word);
        found = true;
    }
    NetAddress address;
    if (ParseAddress(Record_GetValue(record, "$ADDRESS", nullptr), &address)) {
        NetAddress_Copy(addressOut, &address);
        found = true;
    }
    const char* privates = Record_GetValue(record, "$PRIVATE", nullptr);
    if (privates == nullptr || NetAddress_IsEmpty(&session->publicAddress) ||
        HostOf(addressOut) != HostOf(&session->publicAddress)) {
        return found;
    }
    // Behind the same router: a private address on one of this machine's subnets is closer.
    NetAddress local[kMostLocalAddresses];
    UInt32 count = Net_GetLocalAddresses(kNetProtocolTCP, local, kMostLocalAddresses);
    if (count > kMostLocalAddresses) {
        count = kMostLocalAddresses;
    }
    for (UInt32 mask : {0xFFFFFF00u, 0xFFFF0000u}) {
        char list[kTextBytes];
        CStr_CopyBounded(list, privates, sizeof list);
        char* position = nullptr;
        for (char* entry = CStr_NextToken(list, ',', &position); entry != nullptr;
             entry = CStr_NextToken(nullptr, ',', &position)) {
            while (*entry == ' ' || *entry == '\t') {
                ++entry;
            }
            NetAddress candidate;
            if (!ParseAddress(entry, &candidate)) {
                continue;
            }
            for (UInt32 i = 0; i < count; ++i) {
                if ((HostOf(&candidate) & mask) == (HostOf(&local[i]) & mask)) {
                    NetAddress_Copy(addressOut, &candidate);
                    *kindOut = kNatDirect;
                    return true;
                }
            }
        }
    }
    return found;
}
