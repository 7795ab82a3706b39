// Mixing the monitors of several outputs into whole blocks.

#include "AudioSupport/AudioSupportMixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::size_t kBlock = 4; // samples per block

// A stream's samples: its number in the tens, then its running sample count.
std::vector<float> Samples(int stream, std::size_t first, std::size_t count) {
    std::vector<float> s;
    for (std::size_t i = first; i < first + count; ++i) {
        s.push_back(float(stream * 1000 + int(i)));
    }
    return s;
}

class Mixing : public ::testing::Test {
protected:
    AudioSupportMixer mixer{2, kBlock, 3};
    std::vector<std::vector<float>> blocks;

    void drain() {
        mixer.drain([this](const float* b) { blocks.emplace_back(b, b + kBlock); });
    }
    void feed(std::size_t stream, std::size_t first, std::size_t count) {
        const std::vector<float> s = Samples(int(stream) + 1, first, count);
        mixer.append(stream, s.data(), s.size());
        drain();
    }
};

TEST_F(Mixing, ABlockGoesOutOnceEveryStreamHasIt) {
    feed(0, 0, 6);
    EXPECT_TRUE(blocks.empty());
    feed(1, 0, 5);
    ASSERT_EQ(blocks.size(), 1u);
    for (std::size_t i = 0; i < kBlock; ++i) {
        EXPECT_EQ(blocks[0][i], float(1000 + i) + float(2000 + i));
    }
}

TEST_F(Mixing, ALateStreamKeepsItsAudioWholeAndInOrder) {
    // Stream 1 has only part of a block while stream 0 runs three blocks ahead: the blocks go
    // out without it, and its part block waits for the rest instead of leaving a hole.
    feed(1, 0, 2);
    feed(0, 0, 3 * kBlock);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0][0], 1000.0f) << "the late stream added to a block it had only part of";
    feed(1, 2, 2 * kBlock);
    feed(0, 3 * kBlock, 3 * kBlock);
    std::vector<float> late; // what stream 1 added, block by block
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        for (std::size_t i = 0; i < kBlock; ++i) {
            const float own = float(1000 + b * kBlock + i);
            if (blocks[b][i] != own) {
                late.push_back(blocks[b][i] - own);
            }
        }
    }
    ASSERT_GE(late.size(), 2 * kBlock);
    for (std::size_t i = 0; i < late.size(); ++i) {
        ASSERT_EQ(late[i], float(2000 + i)) << "sample " << i << " of the late stream";
    }
}

TEST_F(Mixing, AHoleIsSilenceThatKeepsTheTime) {
    mixer.append(1, nullptr, kBlock);
    feed(1, kBlock, kBlock);
    feed(0, 0, 2 * kBlock);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0][0], 1000.0f);
    EXPECT_EQ(blocks[1][0], float(1000 + kBlock) + float(2000 + kBlock));
}

} // namespace
