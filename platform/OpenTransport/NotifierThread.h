#pragma once
// The transport's notifier thread: one epoll loop that watches every socket provider and hands
// readiness to it (Provider::onReady), which raises the transport events. Internal.

#include "OpenTransport/Provider.h"

#include <cstdint>

namespace OTInternal {

// Watches fd for the provider (edge-triggered input, output, errors and peer shutdown); starts
// the thread on first use. False when the descriptor cannot be watched.
bool Watch(int fd, ProviderRef ref);
void Unwatch(int fd);
// Blocks until some provider saw activity or milliseconds passed (waits that must not spin).
void WaitForActivity(std::uint32_t milliseconds);
// Wakes the waiters of WaitForActivity (events raised off the notifier thread).
void NoteActivity();

} // namespace OTInternal
