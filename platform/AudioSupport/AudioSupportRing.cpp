#include "AudioSupportRing.h"

#include <atomic>
#include <cstring>
#include <endian.h>

AudioSupportGeometry AudioSupportGeometry::ForFragment(std::uint64_t fragmentFrames) {
    // The reader wakes once a quarter of the ring waits, which then holds a few whole
    // fragments; the other three quarters are the room a late fragment, or several arriving at
    // once after a hiccup of the server, take before the writer reaches unread audio.
    constexpr std::uint64_t kFragments = 16;
    constexpr std::uint64_t kMaxRingFrames = 1u << 24;
    AudioSupportGeometry g;
    while (std::uint64_t(g.ringBlocks) * g.blockFrames < kFragments * fragmentFrames &&
           std::uint64_t(g.ringBlocks) * 2 * g.blockFrames <= kMaxRingFrames) {
        g.ringBlocks *= 2;
    }
    return g;
}

AudioSupportLayout AudioSupportLayout::Make(const AudioSupportConfig& config,
                                            const AudioSupportGeometry& geometry) {
    AudioSupportLayout l;
    l.config = config;
    l.geometry = geometry;
    l.ringFrames = geometry.blockFrames * geometry.ringBlocks;
    const std::uint64_t hz = config.rateHz() == 0 ? 1 : config.rateHz();
    auto nanos = [hz](std::uint64_t frames) { return (frames * 1000000000ull + hz / 2) / hz; };
    l.frameTime = nanos(1);
    l.blockTime = nanos(geometry.blockFrames);
    l.cycleTime = nanos(l.ringFrames);
    return l;
}

void AudioSupport_Store32(std::uint8_t* state, std::size_t offset, std::uint32_t value) {
    std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(state + offset))
        .store(htobe32(value), std::memory_order_release);
}

void AudioSupport_Store64(std::uint8_t* state, std::size_t offset, std::uint64_t value) {
    std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(state + offset))
        .store(htobe64(value), std::memory_order_release);
}

AudioSupportRing::AudioSupportRing(const AudioSupportLayout& layout, float* samples,
                                   std::uint8_t* state)
    : layout_(layout), samples_(samples), state_(state) {}

void AudioSupportRing::reset() {
    using namespace AudioSupportState;
    AudioSupport_Store32(state_, kDeliveryFrames, layout_.geometry.deliveryFrames << 16);
    AudioSupport_Store32(state_, kChannels, layout_.config.channels);
    AudioSupport_Store64(state_, kFrameTime, layout_.frameTime);
    AudioSupport_Store32(state_, kRingFrames, layout_.ringFrames);
    AudioSupport_Store64(state_, kCycleTime, layout_.cycleTime);
    AudioSupport_Store32(state_, kBlockFrames, layout_.geometry.blockFrames);
    AudioSupport_Store64(state_, kBlockTime, layout_.blockTime);
    AudioSupport_Store32(state_, kSourceGone, 0);
    restart();
}

void AudioSupportRing::restart() {
    cycle_ = 0;
    index_ = 0;
    AudioSupport_Store64(state_, AudioSupportState::kWritePosition, 0);
    AudioSupport_Store32(state_, AudioSupportState::kOldestIndex, 0);
}

void AudioSupportRing::writeBlock(const float* interleaved) {
    const std::uint64_t samples = layout_.blockSamples();
    // A late reader may be copying this block as it is overwritten (and finds out by the
    // positions): each sample is stored whole, so that its read is never a torn one.
    float* to = samples_ + std::uint64_t(index_) * layout_.config.channels;
    for (std::uint64_t i = 0; i < samples; ++i)
        std::atomic_ref<float>(to[i]).store(interleaved[i], std::memory_order_relaxed);
    index_ += layout_.geometry.blockFrames;
    if (index_ >= layout_.ringFrames) {
        index_ = 0;
        ++cycle_;
    }
    publish();
}

void AudioSupportRing::publish() {
    // The block at the write index is the next to be overwritten, so it is no longer valid
    // once the ring has gone round; the position goes out first, the oldest index right after
    // (a reader that sees the two equal waits for the second).
    AudioSupport_Store64(state_, AudioSupportState::kWritePosition,
                         (std::uint64_t(cycle_) << 32) | index_);
    std::uint32_t oldest = 0;
    if (cycle_ > 0) {
        oldest = (index_ + layout_.geometry.blockFrames) % layout_.ringFrames;
    }
    AudioSupport_Store32(state_, AudioSupportState::kOldestIndex, oldest);
}

void AudioSupportRing::markSourceGone() {
    AudioSupport_Store32(state_, AudioSupportState::kSourceGone, 1);
}

void AudioSupportRing::pokeWord(std::size_t offset, std::uint32_t value) {
    AudioSupport_Store32(state_, offset, value);
}
