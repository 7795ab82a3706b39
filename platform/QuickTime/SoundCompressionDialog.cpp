#include "QuickTime/SoundCompressionDialog.h"

#include "QuickTime/SoundComponents.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>

namespace {

constexpr unsigned kCommonRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
// AAC's usual bit rates; the codec's own is 64 kbit/s per channel.
constexpr std::uint32_t kAACBitRates[] = {32000,  48000,  64000,  96000, 128000,
                                          160000, 192000, 256000, 320000};
constexpr std::uint32_t kAACBitRatePerChannel = 64000;

std::atomic<SoundCompressionDialogPresenter*> gPresenter{nullptr};

template <class T> T nearest(const std::vector<T>& values, T wanted) {
    T best = values.front();
    for (T v : values)
        if (std::llabs((long long)v - (long long)wanted) <
            std::llabs((long long)best - (long long)wanted))
            best = v;
    return best;
}

template <class T> bool contains(const std::vector<T>& values, T v) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

} // namespace

SoundCompressionDialogModel::SoundCompressionDialogModel(
    std::vector<SoundCompressionOption> compressors, SoundCompressionChoice initial)
    : mCompressors(std::move(compressors)), mChoice(initial) {
    const bool offered = std::any_of(mCompressors.begin(), mCompressors.end(), [&](const auto& c) {
        return c.subtype == initial.compressor;
    });
    if (!offered && !mCompressors.empty())
        mChoice.compressor = mCompressors.front().subtype;
    fitChoice();
}

std::vector<UnsignedFixed> SoundCompressionDialogModel::sampleRates() const {
    std::vector<UnsignedFixed> rates;
    for (unsigned rate : kCommonRates)
        rates.push_back(UnsignedFixed(rate) << 16);
    return rates;
}

std::vector<short> SoundCompressionDialogModel::sampleSizes() const {
    switch (mChoice.compressor) {
    case kTwosComplement:
    case k16BitLittleEndianFormat:
        return {8, 16, 24, 32};
    case kOffsetBinary:
        return {8};
    default:
        return {16}; // compressors take 16-bit input
    }
}

std::vector<short> SoundCompressionDialogModel::channelCounts() const {
    return {1, 2};
}

std::vector<std::uint32_t> SoundCompressionDialogModel::bitRates() const {
    if (mChoice.compressor != kMPEG4AudioFormat)
        return {};
    return std::vector<std::uint32_t>(std::begin(kAACBitRates), std::end(kAACBitRates));
}

void SoundCompressionDialogModel::fitChoice() {
    const auto sizes = sampleSizes();
    if (!contains(sizes, mChoice.sampleSize))
        mChoice.sampleSize = nearest(sizes, mChoice.sampleSize);
    const auto rates = sampleRates();
    if (!contains(rates, mChoice.sampleRate))
        mChoice.sampleRate = nearest(rates, mChoice.sampleRate);
    const auto channels = channelCounts();
    if (!contains(channels, mChoice.channels))
        mChoice.channels = nearest(channels, mChoice.channels);
    const auto bitRates = this->bitRates();
    if (bitRates.empty()) {
        mChoice.bitRate = 0;
    } else if (!contains(bitRates, mChoice.bitRate)) {
        const std::uint32_t wanted = mChoice.bitRate != 0
                                         ? mChoice.bitRate
                                         : kAACBitRatePerChannel * std::uint32_t(mChoice.channels);
        mChoice.bitRate = nearest(bitRates, wanted);
    }
}

bool SoundCompressionDialogModel::selectCompressor(OSType subtype) {
    const bool offered = std::any_of(mCompressors.begin(), mCompressors.end(),
                                     [&](const auto& c) { return c.subtype == subtype; });
    if (!offered)
        return false;
    mChoice.compressor = subtype;
    fitChoice();
    return true;
}

bool SoundCompressionDialogModel::selectSampleRate(UnsignedFixed rate) {
    if (!contains(sampleRates(), rate))
        return false;
    mChoice.sampleRate = rate;
    return true;
}

bool SoundCompressionDialogModel::selectSampleSize(short bits) {
    if (!contains(sampleSizes(), bits))
        return false;
    mChoice.sampleSize = bits;
    return true;
}

bool SoundCompressionDialogModel::selectChannels(short channels) {
    if (!contains(channelCounts(), channels))
        return false;
    mChoice.channels = channels;
    return true;
}

bool SoundCompressionDialogModel::selectBitRate(std::uint32_t bitsPerSecond) {
    if (!contains(bitRates(), bitsPerSecond))
        return false;
    mChoice.bitRate = bitsPerSecond;
    return true;
}

void SoundCompressionDialog_SetPresenter(SoundCompressionDialogPresenter* presenter) {
    gPresenter.store(presenter);
}

SoundCompressionDialogPresenter& SoundCompressionDialog_Presenter() {
    static HeadlessSoundCompressionDialog headless;
    SoundCompressionDialogPresenter* presenter = gPresenter.load();
    return presenter != nullptr ? *presenter : headless;
}
