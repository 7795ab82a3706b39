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
inline void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.resize(out.size() + 4);
    writeU32(out.data() + out.size() - 4, v);
}
inline void appendU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.resize(out.size() + 2);
    writeU16(out.data() + out.size() - 2, v);
}

} // namespace QuickTimeBytes
