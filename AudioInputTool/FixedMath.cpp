#include "AudioInputTool/FixedMath.h"

#include <algorithm>

namespace {

// Work is done in 64 bits, where no 32-bit operand can overflow, then held to the range.
SFix32 SaturateSigned(std::int64_t v) {
    return SFix32(std::clamp<std::int64_t>(v, kSFix32Min, kSFix32Max));
}

UFix32 SaturateUnsigned(std::uint64_t v) {
    return UFix32(std::min<std::uint64_t>(v, kUFix32Max));
}

std::int64_t RoundHalfUp(std::int64_t magnitude) {
    return ((magnitude >> 15) + 1) >> 1;
}

} // namespace

std::int64_t SInt64_Absolute(std::int64_t x) {
    // Negating through unsigned arithmetic wraps the most negative value onto itself.
    return x >= 0 ? x : std::int64_t(0 - std::uint64_t(x));
}

std::uint64_t UInt64_ByteSwap(std::uint64_t x) {
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i, x >>= 8)
        r = (r << 8) | (x & 0xFF);
    return r;
}

std::int64_t SInt64_ByteSwap(std::int64_t x) {
    return std::int64_t(UInt64_ByteSwap(std::uint64_t(x)));
}

SFix32 SInt32_To_SFix32(std::int32_t x) {
    if (x > 32767)
        return kSFix32Max;
    if (x < -32768)
        return kSFix32Min;
    return SFix32(std::int64_t(x) * 65536);
}

UFix32 UInt32_To_UFix32(std::uint32_t x) {
    return x < 65536 ? x * 65536u : kUFix32Max;
}

std::int32_t SFix32_To_SInt32(SFix32 x) {
    const std::int64_t wide = x;
    return std::int32_t(wide >= 0 ? RoundHalfUp(wide) : -RoundHalfUp(-wide));
}

std::uint32_t UFix32_To_UInt32(UFix32 x) {
    return std::uint32_t(RoundHalfUp(x));
}

SFix32 SFix32_Multiply(SFix32 x, SFix32 y) {
    if (x == 0 || y == 0)
        return 0;
    return SaturateSigned((std::int64_t(x) * y) >> 16);
}

UFix32 UFix32_Multiply(UFix32 x, UFix32 y) {
    if (x == 0 || y == 0)
        return 0;
    return SaturateUnsigned((std::uint64_t(x) * y) >> 16);
}

SFix32 SFix32_Divide(SFix32 x, SFix32 y) {
    if (x == 0 || y == 0)
        return 0;
    return SaturateSigned(std::int64_t(x) * 65536 / y);
}

UFix32 UFix32_Divide(UFix32 x, UFix32 y) {
    if (x == 0 || y == 0)
        return 0;
    return SaturateUnsigned((std::uint64_t(x) << 16) / y);
}

std::int32_t SFix32_MulDiv(std::int32_t x, std::int32_t y, std::int32_t z) {
    if (x == 0 || y == 0 || z == 0)
        return 0;
    return SaturateSigned(std::int64_t(x) * y / z);
}

std::uint32_t UFix32_MulDiv(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    if (x == 0 || y == 0 || z == 0)
        return 0;
    return SaturateUnsigned(std::uint64_t(x) * y / z);
}
