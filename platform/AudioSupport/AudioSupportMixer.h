#pragma once
// Mixes what the monitors of several outputs deliver into the ring's whole blocks. Single
// thread: the server connection's, which appends what each stream delivers and drains.
//
// A block is due when every stream has it. A stream that delivers nothing for a while (the
// output of a suspended sink) must not hold the others up for ever: once one stream is
// `maxLeadBlocks` ahead, blocks go out without the streams that lack a whole block. Those add
// nothing to that block and keep what they have, so each stream's own audio stays whole and in
// order, only later against the others.

#include <cstddef>
#include <vector>

class AudioSupportMixer {
public:
    AudioSupportMixer(std::size_t streams, std::size_t blockSamples, std::size_t maxLeadBlocks);

    // Appends interleaved samples of a stream; no samples (a hole the server reports) appends
    // silence, which keeps the stream's time.
    void append(std::size_t stream, const float* samples, std::size_t count);
    // Mixes every block that is due; `write` gets each, blockSamples interleaved samples.
    template <typename Write> void drain(Write write) {
        while (mixNext()) {
            write(mix_.data());
        }
    }

private:
    bool mixNext();

    std::vector<std::vector<float>> pending_; // per stream: samples not yet mixed
    std::vector<float> mix_;
    std::size_t blockSamples_;
    std::size_t maxLeadSamples_;
};
