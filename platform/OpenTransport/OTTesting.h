#pragma once
// Test controls of the transport: a scripted fake endpoint that produces on demand what real
// sockets do not (flow control, partial sends, data arrival, provider loss), a replaceable
// name lookup and a replaceable interface list. Production code never calls these.

#include "OpenTransport/OpenTransportProviders.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace OTTesting {

// What a fake endpoint does with each send, counted from the first send of its life.
struct FakeScript {
    int flowAfterSends = -1;   // sends answered in full before every later send meets kOTFlowErr
    int partialSendIndex = -1; // the send that is accepted only in part
    std::uint32_t partialBytes = 0;
};

// One datagram or stream write that a fake endpoint accepted.
struct FakeSent {
    InetAddress to;
    std::vector<std::uint8_t> bytes;
};

class FakeEndpoint;

// While on, every "udp" or "tcp" endpoint opened is a fake that follows the script.
void UseFakeEndpoints(bool on, const FakeScript& script = FakeScript());
// The fake behind a reference (null for real endpoints or closed ones).
FakeEndpoint* FakeOf(EndpointRef ref);

class FakeEndpoint {
public:
    virtual ~FakeEndpoint() = default;
    virtual std::vector<FakeSent> sent() = 0;
    // Sending may resume: clears the flow condition and raises T_GODATA.
    virtual void goData() = 0;
    // A datagram (or stream bytes) from the address arrives: raises T_DATA.
    virtual void deliver(const std::vector<std::uint8_t>& bytes, InetAddress from) = 0;
    // The provider closes under its client: raises kOTProviderIsClosed.
    virtual void loseProvider() = 0;
    virtual void setScript(const FakeScript& script) = 0;
};

// Replaces the name lookup of the internet services (null restores the system's). The lookup
// fills up to 10 hosts and answers how many it found; 0 means the name does not resolve.
using NameLookup = std::function<int(const std::string& name, InetHost* hosts)>;
void SetNameLookup(NameLookup lookup);

// Replaces the interface list (empty restores the system's). Entries with the same name form
// one interface: the first address is its primary one, the others its secondaries.
struct InterfaceEntry {
    std::string name;
    InetHost address;
};
void SetInterfaces(const std::vector<InterfaceEntry>& interfaces);

} // namespace OTTesting
