#include "Display/PixelFormats.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace ScreenServer;

struct ColourCase {
    const char* name;
    std::uint32_t rgb;
    std::uint16_t pixel555;
    std::uint8_t paletteIndex;
};

class PixelFormatTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(PixelFormatTest, PureColoursSurviveEveryFormat) {
    const ColourCase& c = GetParam();
    EXPECT_EQ(RGBTo555(c.rgb), c.pixel555);
    EXPECT_EQ(RGBFrom555(c.pixel555), c.rgb);
    EXPECT_EQ(PaletteIndex(c.rgb), c.paletteIndex);
    EXPECT_EQ(PaletteColor(c.paletteIndex), c.rgb);
    for (int bits : {8, 16, 32}) {
        std::uint8_t pixel[4] = {};
        WriteRGB(pixel, bits, c.rgb);
        EXPECT_EQ(ReadRGB(pixel, bits), c.rgb) << bits << " bits";
    }
}

INSTANTIATE_TEST_SUITE_P(Colours, PixelFormatTest,
                         ::testing::Values(ColourCase{"white", 0xFFFFFF, 0x7FFF, 0},
                                           ColourCase{"black", 0x000000, 0x0000, 215},
                                           ColourCase{"red", 0xFF0000, 0x7C00, 35},
                                           ColourCase{"green", 0x00FF00, 0x03E0, 185},
                                           ColourCase{"blue", 0x0000FF, 0x001F, 210}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PixelFormatTest, TopBitsAreIgnoredWhenRead) {
    const std::uint32_t pixel32 = 0xAB123456;
    EXPECT_EQ(ReadRGB(reinterpret_cast<const std::uint8_t*>(&pixel32), 32), 0x123456u);
    const std::uint16_t pixel16 = 0x8000 | 0x7C00;
    EXPECT_EQ(ReadRGB(reinterpret_cast<const std::uint8_t*>(&pixel16), 16), 0xFF0000u);
}

TEST(PixelFormatTest, GreysUseTheFinerRamp) {
    const std::uint8_t index = PaletteIndex(0x808080);
    EXPECT_GE(index, 216);
    const std::uint32_t back = PaletteColor(index);
    EXPECT_EQ(back & 0xFF, (back >> 8) & 0xFF); // still grey
    EXPECT_LE(std::abs(int(back & 0xFF) - 0x80), 4);
}

} // namespace
