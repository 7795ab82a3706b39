#pragma once
// 64-bit absolute value and byte swaps, and 16.16 fixed-point conversions and arithmetic that
// saturate instead of wrapping. The 16.16 form carries sample rates in audio settings records.
// Plain functions; any thread.

#include <cstdint>

// Signed 16.16: value = raw / 65536. Unsigned 16.16 on the same scale.
using SFix32 = std::int32_t;
using UFix32 = std::uint32_t;

constexpr SFix32 kSFix32Max = 0x7FFFFFFF;
constexpr SFix32 kSFix32Min = SFix32(-2147483647 - 1);
constexpr UFix32 kUFix32Max = 0xFFFFFFFFu;

// x for x >= 0, else -x; the most negative value stays itself.
std::int64_t SInt64_Absolute(std::int64_t x);
// The eight bytes in reverse order.
std::int64_t SInt64_ByteSwap(std::int64_t x);
std::uint64_t UInt64_ByteSwap(std::uint64_t x);

// Whole numbers to 16.16, saturating outside -32768..32767 (0..65535 unsigned).
SFix32 SInt32_To_SFix32(std::int32_t x);
UFix32 UInt32_To_UFix32(std::uint32_t x);
// 16.16 to the nearest whole number, halves away from zero (up for unsigned).
std::int32_t SFix32_To_SInt32(SFix32 x);
std::uint32_t UFix32_To_UInt32(UFix32 x);

// Products and quotients in 16.16; 0 when either operand is 0 (also for a zero divisor).
SFix32 SFix32_Multiply(SFix32 x, SFix32 y);
UFix32 UFix32_Multiply(UFix32 x, UFix32 y);
SFix32 SFix32_Divide(SFix32 x, SFix32 y);
UFix32 UFix32_Divide(UFix32 x, UFix32 y);
// x * y / z in 64 bits without 16.16 rescaling, truncated toward zero; 0 when any is 0.
std::int32_t SFix32_MulDiv(std::int32_t x, std::int32_t y, std::int32_t z);
std::uint32_t UFix32_MulDiv(std::uint32_t x, std::uint32_t y, std::uint32_t z);
