#pragma once
// The writer's side of the shared ring: fills whole blocks and publishes where it writes.
// Single writer (the service's writer thread, or the test driving a stepped writer); readers in
// other threads see only published positions.

#include "AudioSupport/AudioSupportProtocol.h"

#include <cstdint>

class AudioSupportRing {
public:
    // The buffers are the client's; they must hold the layout's sizes and stay mapped until
    // the writer has stopped.
    AudioSupportRing(const AudioSupportLayout& layout, float* samples, std::uint8_t* state);

    // Writes the geometry words and sets the positions to the start of cycle 0.
    void reset();
    // Copies one block of interleaved samples at the write index and publishes the new
    // position, then the new oldest valid block.
    void writeBlock(const float* interleaved);
    // Tells the reader that a recorded output went away and nothing more will be written;
    // everything written before stays readable.
    void markSourceGone();
    // Starts over at cycle 0, index 0, as a restarted writer does.
    void restart();
    // Stores a word of the state block as it stands, for writers that misbehave on purpose.
    void pokeWord(std::size_t offset, std::uint32_t value);

    const AudioSupportLayout& layout() const { return layout_; }
    std::uint32_t writeCycle() const { return cycle_; }
    std::uint32_t writeIndex() const { return index_; }

private:
    void publish();

    AudioSupportLayout layout_;
    float* samples_;
    std::uint8_t* state_;
    std::uint32_t cycle_ = 0;
    std::uint32_t index_ = 0;
};

// Big-endian words of the state block.
void AudioSupport_Store32(std::uint8_t* state, std::size_t offset, std::uint32_t value);
void AudioSupport_Store64(std::uint8_t* state, std::size_t offset, std::uint64_t value);
