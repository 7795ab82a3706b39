#pragma once
// How the last output of a sound converter on this thread was cut into packets. A movie needs
// the size of each variable-size packet, while the converter's callers hand on a buffer and a
// packet count only; the media looks the sizes up here. Private to this library.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QuickTimeCodecs {

void notePacketLayout(const void* buffer, std::size_t bytes, std::vector<std::uint32_t> sizes);
// The sizes of the packets last put at buffer, when they were count packets of bytes in all.
bool findPacketLayout(const void* buffer, std::size_t bytes, std::size_t count,
                      std::vector<std::uint32_t>* sizes);

} // namespace QuickTimeCodecs
