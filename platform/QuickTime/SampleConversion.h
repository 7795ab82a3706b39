#pragma once
// Float samples to 16-bit integers as every 16-bit encoder here takes them: NaN as silence,
// clipped to full scale, scaled by 32768, rounded to nearest (ties to even), the top clipped
// to 32767. Private to this library.

#include <algorithm>
#include <cstdint>

namespace QuickTimeCodecs {

inline float clampUnit(float x) {
    if (!(x == x)) // NaN
        return 0.0f;
    return std::clamp(x, -1.0f, 1.0f);
}

// Without a library call: the product is exact in float (a power of two), and adding and
// taking away 1.5 x 2^23 rounds a float of magnitude below 2^22 to the nearest integer, ties to
// even, as the default rounding of rint does.
inline std::int16_t toInt16(float x) {
    constexpr float kRound = 12582912.0f;
    const float v = std::min(clampUnit(x) * 32768.0f, 32767.0f);
    return std::int16_t((v + kRound) - kRound);
}

} // namespace QuickTimeCodecs
