#include "QuickTime/Components.h"
#include "QuickTime/SoundComponents.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qttest::PrintTo;

struct Registered {
    std::string subtype;
    std::string name;
};

std::vector<Registered> soundCompressors() {
    std::vector<Registered> out;
    ComponentDescription looking{kSoundCompressor, 0, 0, 0, 0};
    Handle name = NewHandle(0);
    for (Component c = FindNextComponent(nullptr, &looking); c != nullptr;
         c = FindNextComponent(c, &looking)) {
        ComponentDescription cd{};
        EXPECT_EQ(GetComponentInfo(c, &cd, name, nullptr, nullptr), noErr);
        EXPECT_EQ(GetHandleSize(name), Size(1 + std::uint8_t((*name)[0])));
        out.push_back({qttest::fourCC(cd.componentSubType),
                       std::string(*name + 1, size_t(std::uint8_t((*name)[0])))});
    }
    DisposeHandle(name);
    return out;
}

TEST(ComponentsTest, ListsEverySoundCompressorWithItsNameInRegistryOrder) {
    const auto list = soundCompressors();
    std::vector<std::string> subtypes;
    for (const auto& r : list) {
        subtypes.push_back(r.subtype);
        EXPECT_FALSE(r.name.empty()) << r.subtype;
    }
    EXPECT_EQ(subtypes, (std::vector<std::string>{"raw ", "twos", "sowt", "ima4", "ulaw", "alaw",
                                                  "mp4a", "QDM2"}));
    EXPECT_EQ(list[3].name, "IMA 4:1");
    EXPECT_EQ(list[6].name, "AAC");
}

TEST(ComponentsTest, MatchesBySubtypeAndFlagsUnderTheMask) {
    ComponentDescription ima{kSoundCompressor, kIMACompression, 0, 0, 0};
    Component c = FindNextComponent(nullptr, &ima);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(FindNextComponent(c, &ima), nullptr);
    ComponentDescription flagged{kSoundCompressor, kIMACompression, 0, 1, 1};
    EXPECT_EQ(FindNextComponent(nullptr, &flagged), nullptr);
    ComponentDescription none{kSoundCompressor, FOUR_CHAR("none"), 0, 0, 0};
    EXPECT_EQ(FindNextComponent(nullptr, &none), nullptr);
}

TEST(ComponentsTest, OpenADefaultComponentFindsTheKindsTheSystemUses) {
    for (auto [type, subtype] : {std::pair{FOUR_CHAR("scdi"), FOUR_CHAR("soun")},
                                 std::pair{FOUR_CHAR("spit"), FOUR_CHAR("mpg4")},
                                 std::pair{kSoundCompressor, kMPEG4AudioFormat}}) {
        ComponentInstance ci = nullptr;
        EXPECT_EQ(OpenADefaultComponent(type, subtype, &ci), noErr) << qttest::fourCC(type);
        EXPECT_EQ(CloseComponent(ci), noErr);
    }
    ComponentInstance ci = nullptr;
    EXPECT_EQ(OpenADefaultComponent(FOUR_CHAR("spit"), FOUR_CHAR("MooV"), &ci), badComponentType);
    EXPECT_EQ(ci, nullptr);
}

// The AAC compressor's decompression parameters are the AudioSpecificConfig for the rate and
// channel count set.
struct CookieCase {
    const char* name;
    unsigned rate;
    short channels;
    std::vector<std::uint8_t> head;
};

class AACCookieTest : public ::testing::TestWithParam<CookieCase> {};

TEST_P(AACCookieTest, DescribesTheRateAndChannels) {
    ComponentInstance ci = nullptr;
    ASSERT_EQ(OpenADefaultComponent(kSoundCompressor, kMPEG4AudioFormat, &ci), noErr);
    UnsignedFixed rate = UnsignedFixed(GetParam().rate) << 16;
    short channels = GetParam().channels;
    ASSERT_EQ(SoundComponentSetInfo(ci, nullptr, siCompressionSampleRate, &rate), noErr);
    ASSERT_EQ(SoundComponentSetInfo(ci, nullptr, siCompressionChannels, &channels), noErr);
    Handle cookie = nullptr;
    ASSERT_EQ(SoundComponentGetInfo(ci, nullptr, siDecompressionParams, &cookie), noErr);
    ASSERT_NE(cookie, nullptr);
    ASSERT_GE(GetHandleSize(cookie), 2);
    EXPECT_EQ(std::vector<std::uint8_t>(*cookie, *cookie + 2), GetParam().head);
    DisposeHandle(cookie);
    CloseComponent(ci);
}

INSTANTIATE_TEST_SUITE_P(Rates, AACCookieTest,
                         ::testing::Values(CookieCase{"Stereo44100", 44100, 2, {0x12, 0x10}},
                                           CookieCase{"Mono22050", 22050, 1, {0x13, 0x88}},
                                           CookieCase{"Stereo48000", 48000, 2, {0x11, 0x90}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComponentsTest, OnlyTheAACCompressorHasDecompressionParameters) {
    ComponentInstance ci = nullptr;
    ASSERT_EQ(OpenADefaultComponent(kSoundCompressor, kIMACompression, &ci), noErr);
    Handle cookie = reinterpret_cast<Handle>(1);
    EXPECT_EQ(SoundComponentGetInfo(ci, nullptr, siDecompressionParams, &cookie), noErr);
    EXPECT_EQ(cookie, nullptr);
    short channels = 0;
    EXPECT_EQ(SoundComponentSetInfo(ci, nullptr, siCompressionChannels, &channels), paramErr);
    EXPECT_EQ(SoundComponentGetInfo(ci, nullptr, FOUR_CHAR("what"), &channels), siUnknownInfoType);
    CloseComponent(ci);
}

} // namespace
