#pragma once
// The encoder settings record shared by the sessions, the MP3 settings dialog and the recorder:
// a plain value of seven fields whose stored image is 24 bytes, every field big-endian, in
// declaration order. The image is written and read field by field, never by copying memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct AudioSettings {
    static constexpr std::size_t kImageSize = 24;
    using Image = std::array<std::uint8_t, kImageSize>;

    std::uint32_t format = 0;         // four-character compression code
    std::int16_t numChannels = 0;     // 1 mono, 2 stereo
    std::int16_t sampleSize = 0;      // bits per sample
    std::uint32_t sampleRate = 0;     // Hz as unsigned 16.16 fixed point
    std::uint32_t bitRate = 0;        // MP3 bit rate, kbit/s
    std::uint32_t encoderQuality = 0; // MP3 encoder quality, 0-9
    std::uint32_t encodingType = 0;   // MP3 rate mode: 0 constant, 1 average, 2 variable

    // The 24-byte stored image.
    Image image() const;
    // A record from a stored image: at most 24 bytes are taken, missing ones read as zero.
    static AudioSettings fromImage(std::span<const std::uint8_t> bytes);

    bool operator==(const AudioSettings&) const = default;
};
