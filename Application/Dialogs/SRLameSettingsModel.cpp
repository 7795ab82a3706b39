#include "SRLameSettingsModel.h"

#include "Foundation/LocalizedString.h"

namespace {
using Choice = SRLameSettingsModel::Choice;

std::vector<Choice> numbered(std::initializer_list<int> values, const std::string& unit) {
    std::vector<Choice> out;
    for (int v : values) {
        out.push_back({std::to_string(v) + unit, v});
    }
    return out;
}

std::string text(const char* english) {
    return Foundation::localizedString(english);
}
} // namespace

void SRLameSettingsModel::Control::selectTag(long long value) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].tag == value) {
            selected = int(i);
            return;
        }
    }
    if (!radio) {
        selected = -1;
    }
}

int SRLameSettingsModel::Control::selectedTag() const {
    if (selected < 0 || selected >= int(choices.size())) {
        return 0;
    }
    return choices[std::size_t(selected)].tag;
}

SRLameSettingsModel::SRLameSettingsModel() {
    channels = {{{text("Mono"), 1}, {text("Stereo"), 2}}, 1, true};
    sampleSize = {{{text("8 bit"), 8}, {text("16 bit"), 16}, {text("24 bit"), 24}}, 1, true};
    sampleRate = {numbered({8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}, " Hz"),
                  7, false};
    bitRate = {numbered({32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}, " kbit/s"),
               8, false};
    encoderQuality = {{{text("0 (best, slowest)"), 0},
                       {"1", 1},
                       {"2", 2},
                       {"3", 3},
                       {"4", 4},
                       {text("5 (good)"), 5},
                       {"6", 6},
                       {"7", 7},
                       {"8", 8},
                       {text("9 (worst, fastest)"), 9}},
                      5,
                      false};
    encodingType = {{{text("Constant Bit Rate"), 0},
                     {text("Average Bit Rate"), 1},
                     {text("Variable Bit Rate"), 2}},
                    2,
                    false};
}

void SRLameSettingsModel::begin(const AudioSettings& settings) {
    mSaveSettings = settings;
    mSettings = settings;
    mOkay = false;
    sampleSize.selectTag(settings.sampleSize);
    channels.selectTag(settings.numChannels);
    sampleRate.selectTag(settings.sampleRate >> 16);
}

void SRLameSettingsModel::okay() {
    mOkay = true;
    mSettings.numChannels = std::int16_t(channels.selectedTag());
    mSettings.sampleSize = std::int16_t(sampleSize.selectedTag());
    mSettings.sampleRate = std::uint32_t(sampleRate.selectedTag()) << 16;
}

void SRLameSettingsModel::beginOptions() {
    bitRate.selectTag(mSettings.bitRate);
    encoderQuality.selectTag(mSettings.encoderQuality);
    encodingType.selectTag(mSettings.encodingType);
}

void SRLameSettingsModel::optionsOkay() {
    mSettings.bitRate = std::uint32_t(bitRate.selectedTag());
    mSettings.encoderQuality = std::uint32_t(encoderQuality.selectedTag());
    mSettings.encodingType = std::uint32_t(encodingType.selectedTag());
}
