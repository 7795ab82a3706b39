#pragma once
// The scripted fake endpoint behind OTTesting. Internal.

#include "OpenTransport/OTTesting.h"
#include "OpenTransport/Provider.h"

namespace OTInternal {

// A fake of the kind when fakes are switched on, else null.
ProviderPtr MakeFakeEndpointIfWanted(bool stream);

} // namespace OTInternal
