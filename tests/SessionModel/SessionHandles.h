#pragma once
// Helpers of the session tests: the bytes of a handle, and a handle made of bytes.

#include "SessionModel/SRSession.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sessiontest {

inline std::vector<std::uint8_t> bytesOf(Handle h) {
    if (h == nullptr)
        return {};
    return std::vector<std::uint8_t>(*h, *h + GetHandleSize(h));
}

inline Handle handleWith(const std::vector<std::uint8_t>& bytes) {
    Handle h = NewHandle(Size(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), *h);
    return h;
}

} // namespace sessiontest
