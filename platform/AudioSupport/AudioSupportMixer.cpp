#include "AudioSupportMixer.h"

#include <algorithm>

AudioSupportMixer::AudioSupportMixer(std::size_t streams, std::size_t blockSamples,
                                     std::size_t maxLeadBlocks)
    : pending_(streams), mix_(blockSamples), blockSamples_(blockSamples),
      maxLeadSamples_(blockSamples * std::max<std::size_t>(maxLeadBlocks, 1)) {}

void AudioSupportMixer::append(std::size_t stream, const float* samples, std::size_t count) {
    if (stream >= pending_.size()) {
        return;
    }
    std::vector<float>& p = pending_[stream];
    if (samples != nullptr) {
        p.insert(p.end(), samples, samples + count);
    } else {
        p.insert(p.end(), count, 0.0f);
    }
}

bool AudioSupportMixer::mixNext() {
    bool allHaveBlock = !pending_.empty();
    bool oneFarAhead = false;
    for (const std::vector<float>& p : pending_) {
        allHaveBlock = allHaveBlock && p.size() >= blockSamples_;
        oneFarAhead = oneFarAhead || p.size() >= maxLeadSamples_;
    }
    if (!allHaveBlock && !oneFarAhead) {
        return false;
    }
    std::fill(mix_.begin(), mix_.end(), 0.0f);
    for (std::vector<float>& p : pending_) {
        if (p.size() < blockSamples_) {
            continue; // a part block would leave a hole inside this stream's audio
        }
        for (std::size_t i = 0; i < blockSamples_; ++i) {
            mix_[i] += p[i];
        }
        p.erase(p.begin(), p.begin() + std::ptrdiff_t(blockSamples_));
    }
    return true;
}
