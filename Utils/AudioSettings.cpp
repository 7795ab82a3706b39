#include "Utils/AudioSettings.h"

#include <algorithm>

namespace {

void put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

std::uint32_t get32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

std::uint16_t get16(const std::uint8_t* p) {
    return std::uint16_t((p[0] << 8) | p[1]);
}

} // namespace

AudioSettings::Image AudioSettings::image() const {
    Image out{};
    put32(&out[0], format);
    put16(&out[4], std::uint16_t(numChannels));
    put16(&out[6], std::uint16_t(sampleSize));
    put32(&out[8], sampleRate);
    put32(&out[12], bitRate);
    put32(&out[16], encoderQuality);
    put32(&out[20], encodingType);
    return out;
}

AudioSettings AudioSettings::fromImage(std::span<const std::uint8_t> bytes) {
    Image in{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), kImageSize), in.begin());
    AudioSettings s;
    s.format = get32(&in[0]);
    s.numChannels = std::int16_t(get16(&in[4]));
    s.sampleSize = std::int16_t(get16(&in[6]));
    s.sampleRate = get32(&in[8]);
    s.bitRate = get32(&in[12]);
    s.encoderQuality = get32(&in[16]);
    s.encodingType = get32(&in[20]);
    return s;
}
