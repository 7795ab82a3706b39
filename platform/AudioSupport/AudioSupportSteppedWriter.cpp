#include "AudioSupportSteppedWriter.h"

#include <vector>

// Forwards the service's calls to the writer the test holds.
class SteppedSource : public AudioSupportSource {
public:
    explicit SteppedSource(std::shared_ptr<AudioSupportSteppedWriter> writer)
        : writer_(std::move(writer)) {}
    IOReturn admit(AudioSupportStep step) override { return writer_->admit(step); }
    AudioSupportGeometry geometry(const AudioSupportConfig&) override {
        std::lock_guard<std::mutex> hold(writer_->lock_);
        return writer_->geometry_;
    }
    IOReturn start(AudioSupportRing* ring) override {
        writer_->attach(ring);
        return kIOReturnSuccess;
    }
    void stop() override { writer_->detach(); }

private:
    std::shared_ptr<AudioSupportSteppedWriter> writer_;
};

AudioSupportSteppedWriter::AudioSupportSteppedWriter(AudioSupportGeometry geometry)
    : geometry_(geometry) {}

float AudioSupportSteppedWriter::PatternSample(std::uint64_t frame, std::uint32_t channel) {
    // Exact in single precision: 20 bits of frame number and 3 of channel.
    return static_cast<float>(frame % (1u << 20)) + static_cast<float>(channel % 8) / 8.0f;
}

void AudioSupportSteppedWriter::failAt(AudioSupportStep step, IOReturn status) {
    std::lock_guard<std::mutex> hold(lock_);
    failures_[step] = status;
}

IOReturn AudioSupportSteppedWriter::admit(AudioSupportStep step) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = failures_.find(step);
    return it == failures_.end() ? kIOReturnSuccess : it->second;
}

void AudioSupportSteppedWriter::attach(AudioSupportRing* ring) {
    std::lock_guard<std::mutex> hold(lock_);
    ring_ = ring;
    ++starts_;
    for (auto [offset, value] : overrides_) {
        ring_->pokeWord(offset, value);
    }
}

void AudioSupportSteppedWriter::detach() {
    std::lock_guard<std::mutex> hold(lock_);
    ring_ = nullptr;
}

bool AudioSupportSteppedWriter::attached() const {
    std::lock_guard<std::mutex> hold(lock_);
    return ring_ != nullptr;
}

AudioSupportLayout AudioSupportSteppedWriter::layout() const {
    std::lock_guard<std::mutex> hold(lock_);
    return ring_ != nullptr ? ring_->layout() : AudioSupportLayout{};
}

bool AudioSupportSteppedWriter::writeBlocks(std::uint32_t count) {
    std::lock_guard<std::mutex> hold(lock_);
    if (ring_ == nullptr) {
        return false;
    }
    const AudioSupportLayout& l = ring_->layout();
    std::vector<float> block(l.blockSamples());
    for (std::uint32_t b = 0; b < count; ++b) {
        for (std::uint32_t f = 0; f < l.geometry.blockFrames; ++f) {
            for (std::uint32_t c = 0; c < l.config.channels; ++c) {
                block[std::size_t(f) * l.config.channels + c] = PatternSample(frames_ + f, c);
            }
        }
        ring_->writeBlock(block.data());
        frames_ += l.geometry.blockFrames;
    }
    return true;
}

bool AudioSupportSteppedWriter::writeBlock(const float* interleaved) {
    std::lock_guard<std::mutex> hold(lock_);
    if (ring_ == nullptr) {
        return false;
    }
    ring_->writeBlock(interleaved);
    frames_ += ring_->layout().geometry.blockFrames;
    return true;
}

bool AudioSupportSteppedWriter::restart() {
    std::lock_guard<std::mutex> hold(lock_);
    if (ring_ == nullptr) {
        return false;
    }
    ring_->restart();
    return true;
}

bool AudioSupportSteppedWriter::pokeWord(std::size_t offset, std::uint32_t value) {
    std::lock_guard<std::mutex> hold(lock_);
    if (ring_ == nullptr || offset + 4 > AudioSupportState::kSize || offset % 4 != 0) {
        return false;
    }
    ring_->pokeWord(offset, value);
    return true;
}

void AudioSupportSteppedWriter::overrideWordOnMap(std::size_t offset, std::uint32_t value) {
    std::lock_guard<std::mutex> hold(lock_);
    if (offset + 4 <= AudioSupportState::kSize && offset % 4 == 0) {
        overrides_[offset] = value;
    }
}

std::uint64_t AudioSupportSteppedWriter::framesWritten() const {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_;
}

int AudioSupportSteppedWriter::startCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return starts_;
}

std::unique_ptr<AudioSupportSource>
AudioSupportSteppedWriter::MakeSource(std::shared_ptr<AudioSupportSteppedWriter> writer) {
    return std::make_unique<SteppedSource>(std::move(writer));
}
