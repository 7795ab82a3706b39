// Expands outside bytes with every method and through a stream record. Nothing may crash or
// grow past the expansion bound; what expands must compress and expand back to itself.

#include "core/Compression.h"
#include "core/Memory.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr OSType kMethods[] = {kSquishZlib, kSquishPack, kSquishPack16, kSquishNone, kSquishBest};

void CheckRoundTrip(Handle expanded, OSType method) {
    Handle copy = Handle_Duplicate(expanded);
    if (copy == nullptr) {
        return;
    }
    if (Handle_Compress(copy, method, nullptr) == kLibNoErr &&
        Handle_Decompress(copy, method, nullptr) == kLibNoErr) {
        if (Handle_GetSize(copy) != Handle_GetSize(expanded) ||
            std::memcmp(*copy, *expanded, std::size_t(Handle_GetSize(copy))) != 0) {
            __builtin_trap();
        }
    }
    Handle_Dispose(copy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 65536) {
        return 0;
    }
    const OSType method = kMethods[data[0] % (sizeof kMethods / sizeof kMethods[0])];
    Handle h = Handle_FromData(data + 1, static_cast<std::int32_t>(size - 1));
    if (h == nullptr) {
        return 0;
    }
    SquishInfo info;
    if (Handle_Decompress(h, method, &info) == kLibNoErr) {
        if (Handle_GetSize(h) > std::int32_t(kInflateMaxBytes)) {
            __builtin_trap();
        }
        if (Handle_GetSize(h) <= (1 << 20)) { // keeps each run well inside the time-out
            CheckRoundTrip(h, method);
        }
    }
    Handle_Dispose(h);

    // The same bytes as two pieces of one inflate stream.
    ZHandleRecord stream{};
    const std::size_t half = (size - 1) / 2;
    Handle first = Handle_FromData(data + 1, static_cast<std::int32_t>(half));
    Handle second = Handle_FromData(data + 1 + half, static_cast<std::int32_t>(size - 1 - half));
    if (first != nullptr && Handle_Inflate(first, &stream) == kLibNoErr && second != nullptr) {
        Handle_Inflate(second, &stream);
    }
    Handle_EndZStream(&stream);
    Handle_Dispose(first);
    Handle_Dispose(second);
    return 0;
}
