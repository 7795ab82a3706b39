#pragma once
// UDP and TCP endpoints over non-blocking sockets watched by the notifier thread. Internal.

#include "OpenTransport/Provider.h"

namespace OTInternal {

// A new endpoint of the kind: stream (TCP) or datagram (UDP).
ProviderPtr MakeSocketEndpoint(bool stream);

} // namespace OTInternal
