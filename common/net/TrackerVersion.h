#pragma once
// The tracker client's product-version query: one UDP datagram asks the tracker server for the
// newest version of a product, the answer lands in a per-product cache, and the caller polls
// the cache. The server's address is resolved in the background, so a request never waits for
// the network; the endpoint closes at the first poll more than 9 s after its last send.
// Main thread (the replies are collected by the library idle procedure).

#include "Carbon/MacTypes.h"
#include "core/Record.h"
#include "net/NetAddress.h"

// A session of the tracker's session protocol; the version query here runs without one.
struct TrackerSession;

struct TrackerVersionEntry {
    TrackerVersionEntry* next;
    char product[256];
    Record* reply; // "$PRODUCT" alone while pending, the reply's "$" keys once answered
    bool unsent;   // waits for the server's address
};

// Starts the module once: the common library, the idle procedure, TCP/IP networking.
OSStatus Tracker_Start();
// Without a session: queues the query and returns at once (0), or the failure to start it.
// With a session: files the session's version request for the product.
OSStatus Tracker_RequestVersion(TrackerSession* session, const char* product);
// Polls the replies, then the product's cached record (owned by the cache, valid until the next
// request or reply for the product) or null. With a session: idles it, then its result record
// for the product, or the session's empty record.
Record* Tracker_GetVersionResult(TrackerSession* session, const char* product);
// Sends, then idles until the answer, an empty answer or the limit (0 or above 6,000 ms counts
// as 6,000 ms): 0 with "$VERSION" in versionOut (256 bytes), -7005 for an empty answer, -7008.
OSStatus Tracker_WaitForVersion(TrackerSession* session, const char* product,
                                UInt32 limitMilliseconds, char* versionOut);
// The module's idle procedure: idles every session, then polls the version replies.
void Tracker_Idle();
void Tracker_PollVersionReplies();

// For tests: whether the query's endpoint is open, and where it sends.
bool Tracker_VersionEndpointIsOpen();
bool Tracker_VersionServerAddress(NetAddress* out);
// For tests: closes the endpoint and empties the cache.
void Tracker_ResetVersionQuery();
