#pragma once
// Big-endian reads and writes of the on-disk and in-container fields, byte by byte.

#include <cstdint>
#include <vector>

namespace QuickTimeBytes {

inline std::uint32_t readU32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}
inline std::uint16_t readU16(const unsigned char* p) {
    return std::uint16_t((p[0] << 8) | p[1]);
}
inline void writeU32(unsigned char* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}
inline void writeU16(unsigned char* p, std::uint16_t v) {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}
// Inserted from a local copy rather than written after a resize: GCC 12 at -O3 falsely warns
// (-Wstringop-overflow) on writing into the grown end.
inline void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t bytes[4];
    writeU32(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}
inline void appendU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    std::uint8_t bytes[2];
    writeU16(bytes, v);
    out.insert(out.end(), bytes, bytes + 2);
}

} // namespace QuickTimeBytes
