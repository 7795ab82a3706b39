#pragma once
// The tracker client's session protocol: logged-in sessions over UDP, TCP or a datagram endpoint
// the caller owns; numbered transactions with resends, cancels and time-outs; records inserted,
// searched and fetched in pages; the block list, relayed messages and version requests; the NAT
// kinds learnt from the server's answers; and peer introductions. Main thread; records handed
// out stay owned by the session.

#include "Carbon/MacTypes.h"
#include "core/Record.h"
#include "net/NetAddress.h"
#include "net/NetEndpoint.h"

struct TrackerSession;

// Events reported to the client callback.
enum TrackerEvent : UInt32 {
    kTrackerDisconnected = 0,
    kTrackerConnected = 1,
    kTrackerInsertAccepted = 2,
    kTrackerSearchAnswered = 3,
    kTrackerRecordReceived = 4,
    kTrackerAllRecordsReceived = 5,
    kTrackerSearchNotice = 6,
    kTrackerMessageReceived = 7,
    kTrackerVersionAnswered = 8,
    kTrackerNatKindLearned = 9,
    kTrackerMatchReceived = 10,
    kTrackerInviteReceived = 11,
};

// (session, user data, transaction id or 0, event) -> a status the notifier passes on. The
// callback may close its own session; the session is freed once the call that reported the
// event has returned.
using TrackerCallback = OSStatus (*)(TrackerSession* session, void* userData, UInt32 transaction,
                                     UInt32 event);

// How the translation in front of a port behaves; kinds only rise.
using NatKind = UInt32;
constexpr NatKind kNatNotKnown = 0;
constexpr NatKind kNatUnknown = 1;
constexpr NatKind kNatRestrictive = 2;
constexpr NatKind kNatConsistent = 3;
constexpr NatKind kNatProtective = 4;
constexpr NatKind kNatPermissive = 5;
constexpr NatKind kNatDirect = 6;

// Status of a closed session.
constexpr OSStatus kTrackerErrClosed = -7110;
// A request too large for one message: refused to its caller and never sent.
constexpr OSStatus kTrackerErrTooLarge = -7111;

// Record kinds of inserts and searches.
constexpr UInt32 kTrackerRecordHost = 0;
constexpr UInt32 kTrackerRecordScore = 1;
constexpr UInt32 kTrackerRecordData = 2;
// Search flags.
constexpr UInt32 kTrackerSearchNotify = 1;
constexpr UInt32 kTrackerSearchCountOnly = 2;

// Connection verdicts.
constexpr UInt32 kTrackerVerdictNothing = 0;
constexpr UInt32 kTrackerVerdictMatch = 1;
constexpr UInt32 kTrackerVerdictInvite = 2;
constexpr UInt32 kTrackerVerdictImpossible = 4;

// Sessions. server may be null or empty (the configured tracker server). The login's user and
// password are kept for the session's logins and never written to a log.
OSStatus Tracker_Connect(TrackerSession** sessionOut, void* userData, TrackerCallback callback,
                         const NetAddress* server, bool tcp, const char* kind, const char* user,
                         const char* password);
OSStatus Tracker_ConnectOnEndpoint(TrackerSession** sessionOut, void* userData,
                                   TrackerCallback callback, NetEndpoint* endpoint,
                                   const NetAddress* server, const char* kind, const char* user,
                                   const char* password);
void Tracker_Close(TrackerSession* session, bool goodbye);
// 0 disconnected, 1 closed, 2 connecting, 3 connected; message and url: 256 bytes or null.
UInt32 Tracker_GetStatus(TrackerSession* session, char* message, char* url);
OSStatus Tracker_GetProbeAddress(TrackerSession* session, NetAddress* out);
OSStatus Tracker_IdleSession(TrackerSession* session);
// Idles every session (the module's idle procedure runs it).
void Tracker_IdleSessions();
// Whether any session exists (each is idled by the library idle timer).
bool Tracker_HasSessions();
OSStatus Tracker_InjectDatagram(TrackerSession* session, const void* data, UInt32 length,
                                const NetAddress* source);
UInt32 Tracker_NewTransactionId(TrackerSession* session);

// Sending to the server: a copy of the record with its times in server time, a formatted text
// (at most 4,095 characters) or a text handle, framed for the session's transport. A failure
// drops the session ("Cannot send to server") and is returned.
OSStatus Tracker_SendRecord(TrackerSession* session, Record* record);
OSStatus Tracker_SendText(TrackerSession* session, const char* format, ...);
OSStatus Tracker_SendHandle(TrackerSession* session, Handle text);
// Runs every message of a received block (a datagram block, or a frame on TCP sessions); the
// block goes back to the session's pool. At interrupt level it waits on the receive queue.
OSStatus Tracker_Dispatch(TrackerSession* session, void* block);
// The framed stream's event hook of TCP sessions: marks the session closed by the peer on an
// orderly release, a disconnect or a lost provider. Called on the notifier thread; only sets
// the flag.
void Tracker_StreamEvent(NetEndpoint* endpoint, void* refcon, UInt32 event);
OSStatus Tracker_Cancel(TrackerSession* session, UInt32 id);

// The hook table shared with the owner of a datagram endpoint that a session uses.
struct TrackerEndpointHooks {
    bool (*reportUnreachable)(NetEndpoint* endpoint, const NetAddress* address);
    bool (*peerPing)(NetEndpoint* endpoint, const NetAddress* local, const NetAddress* peer);
    bool (*datagramIntake)(NetEndpoint* endpoint, const void* data, UInt32 length,
                           const NetAddress* source);
    bool (*usesEndpoint)(NetEndpoint* endpoint);
    OSStatus (*matchNotice)(NetEndpoint* endpoint, const NetAddress* sender);
    OSStatus (*inviteNotice)(NetEndpoint* endpoint, const NetAddress* sender);
};
TrackerEndpointHooks* Tracker_EndpointHooks();
bool Tracker_DatagramIntake(NetEndpoint* endpoint, const void* data, UInt32 length,
                            const NetAddress* source);
bool Tracker_UsesEndpoint(NetEndpoint* endpoint);
bool Tracker_ReportUnreachable(NetEndpoint* endpoint, const NetAddress* address);

// Records.
OSStatus Tracker_Insert(TrackerSession* session, UInt32 id, UInt32 recordKind, Record* record);
OSStatus Tracker_Search(TrackerSession* session, UInt32 id, UInt32 recordKind, UInt32 flags,
                        Record* record);
UInt32 Tracker_SearchStatus(TrackerSession* session, UInt32 id, SInt32* received, UInt32* total,
                            bool* notice);
Record* Tracker_GetSearchRecord(TrackerSession* session, UInt32 id, UInt32 index);
bool Tracker_IsInserted(TrackerSession* session, UInt32 id);
OSStatus Tracker_ReinsertHosts(TrackerSession* session);

// Block list, messages, versions (Tracker_RequestVersion and Tracker_GetVersionResult take the
// session too).
OSStatus Tracker_SetBlocked(TrackerSession* session, const NetAddress* address, bool block);
OSStatus Tracker_SendMessage(TrackerSession* session, const NetAddress* address, Record* record);
Record* Tracker_TakeMessage(TrackerSession* session);
OSStatus Tracker_SessionRequestVersion(TrackerSession* session, const char* product);
Record* Tracker_SessionVersionResult(TrackerSession* session, const char* product);

// Addresses and NAT kinds. A probe opens an endpoint on the local port (UDP, or a TCP listener)
// and asks the server to answer there; it ends at kind 6 or after 5 s, reporting event 9.
OSStatus Tracker_Probe(TrackerSession* session, bool tcp, const NetAddress* local);
NatKind Tracker_NatKindOfPort(TrackerSession* session, bool tcp, const NetAddress* local,
                              NetAddress* publicOut);
const char* Tracker_NatKindName(TrackerSession* session, const char* addressText);
NatKind Tracker_NatKindOfWord(TrackerSession* session, const char* word);
NatKind Tracker_PeerNatKind(TrackerSession* session, const NetAddress* peer);
// Which address reaches a found host record: its "$ADDRESS", or, behind the same public host,
// a "$PRIVATE" address on one of this machine's subnets (kind 6).
bool Tracker_ResolveHostRecord(TrackerSession* session, Record* record, NetAddress* addressOut,
                               NatKind* kindOut);
bool Tracker_DescribeAddress(TrackerSession* session, const char* addressText, char* addressOut,
                             char* privateOut, char* natWordOut);

// Introductions.
OSStatus Tracker_Match(TrackerSession* session, const NetAddress* own, const NetAddress* peer);
OSStatus Tracker_Invite(TrackerSession* session, const NetAddress* own, const NetAddress* peer);
bool Tracker_TakeMatch(TrackerSession* session, NetAddress* first, NetAddress* second);
bool Tracker_TakeInvite(TrackerSession* session, bool* tcpMethod, NetAddress* first,
                        NetAddress* second);
UInt32 Tracker_ConnectVerdict(TrackerSession* session, bool tcp, const NetAddress* local,
                              const NetAddress* peer);
// The verdict table alone.
UInt32 Tracker_VerdictOfKinds(NatKind own, NatKind peer);
bool Tracker_PeerPing(NetEndpoint* endpoint, const NetAddress* local, const NetAddress* peer);
