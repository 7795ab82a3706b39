#pragma once
// The standard sound-compression dialog as a model: the compressors offered, the rates, sample
// sizes and channel counts that suit the chosen one, and the choice being edited. The
// application's user interface presents it through a SoundCompressionDialogPresenter; without
// one, a headless presenter accepts the settings as they are. Main thread.

#include "QuickTime/QuickTimeTypes.h"

#include <cstdint>
#include <string>
#include <vector>

struct SoundCompressionOption {
    OSType subtype;
    std::string name;
};

struct SoundCompressionChoice {
    OSType compressor;
    UnsignedFixed sampleRate;
    short sampleSize;
    short channels;
    std::uint32_t bitRate = 0; // bits per second of a compressor that takes one; else 0
};

class SoundCompressionDialogModel {
public:
    // The choice is made to suit the first compressor offered when its own is not offered.
    SoundCompressionDialogModel(std::vector<SoundCompressionOption> compressors,
                                SoundCompressionChoice initial);

    const std::vector<SoundCompressionOption>& compressors() const { return mCompressors; }
    // What suits the chosen compressor.
    std::vector<UnsignedFixed> sampleRates() const;
    std::vector<short> sampleSizes() const;
    std::vector<short> channelCounts() const;
    // Empty for a compressor that takes no bit rate.
    std::vector<std::uint32_t> bitRates() const;
    const SoundCompressionChoice& choice() const { return mChoice; }

    // Each answers false and changes nothing for a value that is not offered. Choosing a
    // compressor moves the sample size, rate and bit rate to the nearest ones it takes (a bit
    // rate of 0 to the codec's own: 64 kbit/s per channel).
    bool selectCompressor(OSType subtype);
    bool selectSampleRate(UnsignedFixed rate);
    bool selectSampleSize(short bits);
    bool selectChannels(short channels);
    bool selectBitRate(std::uint32_t bitsPerSecond);

private:
    void fitChoice();

    std::vector<SoundCompressionOption> mCompressors;
    SoundCompressionChoice mChoice;
};

// Shows the dialog over the model until the user accepts (true) or cancels (false).
class SoundCompressionDialogPresenter {
public:
    virtual ~SoundCompressionDialogPresenter() = default;
    virtual bool runModal(SoundCompressionDialogModel& model) = 0;
};

// Accepts the settings at once, unchanged.
class HeadlessSoundCompressionDialog : public SoundCompressionDialogPresenter {
public:
    bool runModal(SoundCompressionDialogModel&) override { return true; }
};

// Installs the presenter that SCRequestImmediateSettings uses (nullptr: the headless one). The
// caller keeps it alive while installed.
void SoundCompressionDialog_SetPresenter(SoundCompressionDialogPresenter* presenter);
SoundCompressionDialogPresenter& SoundCompressionDialog_Presenter();
