#pragma once
// Internet name services: lookups run on a worker thread per request; the answer is written
// into the caller's buffer and announced only while the provider is still open. Internal.

#include "OpenTransport/Provider.h"

namespace OTInternal {

ProviderPtr MakeInternetServices();

} // namespace OTInternal
