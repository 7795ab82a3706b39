#include "Utils/AudioSettings.h"
#include "Utils/SRAppServices.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(AudioSettingsImage, FieldsAreBigEndianInDeclarationOrder) {
    const AudioSettings s{0x696D6134, 2, 16, 0xAC440000, 128, 5, 2};
    const AudioSettings::Image expected = {0x69, 0x6D, 0x61, 0x34, 0x00, 0x02, 0x00, 0x10,
                                           0xAC, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80,
                                           0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02};
    EXPECT_EQ(s.image(), expected);
    EXPECT_EQ(AudioSettings::fromImage(expected), s);
}

TEST(AudioSettingsImage, NegativeShortsSurviveTheImage) {
    const AudioSettings s{1, -1, -32768, 3, 4, 5, 6};
    EXPECT_EQ(AudioSettings::fromImage(s.image()), s);
}

struct ShortImageCase {
    const char* name;
    std::size_t size;
    AudioSettings expected;
};

class AudioSettingsShortImage : public ::testing::TestWithParam<ShortImageCase> {};

// Bytes beyond the image are ignored; missing ones read as zero.
TEST_P(AudioSettingsShortImage, TakesAtMost24Bytes) {
    std::vector<std::uint8_t> bytes(GetParam().size);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i + 1);
    EXPECT_EQ(AudioSettings::fromImage(bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, AudioSettingsShortImage,
    ::testing::Values(ShortImageCase{"empty", 0, {}},
                      ShortImageCase{"formatOnly", 4, {0x01020304, 0, 0, 0, 0, 0, 0}},
                      ShortImageCase{"halfAField", 6, {0x01020304, 0x0506, 0, 0, 0, 0, 0}},
                      ShortImageCase{"longer",
                                     30,
                                     {0x01020304, 0x0506, 0x0708, 0x090A0B0C, 0x0D0E0F10,
                                      0x11121314, 0x15161718}}),
    [](const auto& info) { return std::string(info.param.name); });

class RecordingServices : public SRAppServices {
public:
    void logError(const std::string& title, const std::string& message) override {
        entries.push_back(title + "|" + message);
    }
    void showLog() override { ++shown; }
    std::vector<std::string> entries;
    int shown = 0;
};

TEST(AppServices, InstalledServicesReceiveTheCallsUntilRemoved) {
    RecordingServices services;
    SRAppServices::setShared(&services);
    SRAppServices::shared().logError("Title", "Message");
    SRAppServices::shared().showLog();
    SRAppServices::setShared(nullptr);
    SRAppServices::shared().logError("After", "removal"); // goes to the console
    EXPECT_EQ(services.entries, std::vector<std::string>{"Title|Message"});
    EXPECT_EQ(services.shown, 1);
}

} // namespace
