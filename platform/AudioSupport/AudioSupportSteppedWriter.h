#pragma once
// A writer for tests: the test fills the ring block by block, restarts it, runs ahead of the
// reader, scribbles on the state block, or has any protocol step fail. Every call runs on the
// test's thread; the reader sees only what has been published.

#include "AudioSupport/AudioSupportSource.h"

#include <map>
#include <memory>
#include <mutex>

class AudioSupportSteppedWriter {
public:
    explicit AudioSupportSteppedWriter(AudioSupportGeometry geometry = AudioSupportGeometry{});

    // The test pattern: sample of the given channel of the writer's frame number.
    static float PatternSample(std::uint64_t frame, std::uint32_t channel);

    // The step answers the status from now on (kIOReturnSuccess lets it pass again).
    void failAt(AudioSupportStep step, IOReturn status);
    // Whether a client has mapped its buffers and not yet closed.
    bool attached() const;
    AudioSupportLayout layout() const;

    // Writes blocks of the test pattern, continuing the frame count; false when not attached.
    bool writeBlocks(std::uint32_t count);
    bool writeBlock(const float* interleaved);
    bool restart();
    bool pokeWord(std::size_t offset, std::uint32_t value);
    // A word stored over the state block each time a client maps its buffers.
    void overrideWordOnMap(std::size_t offset, std::uint32_t value);
    std::uint64_t framesWritten() const;
    int startCount() const;

    // The source the service hands to each new client; it keeps the writer alive.
    static std::unique_ptr<AudioSupportSource>
    MakeSource(std::shared_ptr<AudioSupportSteppedWriter> writer);

private:
    friend class SteppedSource;
    IOReturn admit(AudioSupportStep step);
    void attach(AudioSupportRing* ring);
    void detach();

    mutable std::mutex lock_;
    AudioSupportGeometry geometry_;
    std::map<AudioSupportStep, IOReturn> failures_;
    std::map<std::size_t, std::uint32_t> overrides_;
    AudioSupportRing* ring_ = nullptr;
    std::uint64_t frames_ = 0;
    int starts_ = 0;
};
