#include "tests/platform/AppKit/AppKitTestSupport.h"

#include "Application/Views/KVDarkenedImage.h"
#include "Application/Views/SRImageRepository.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace AppKit;

namespace {

class ImagesTest : public testing::Test, protected AppFixtureBase {};

// Readable names of table rows in test output.
template <typename Case> void printCase(const Case& c, std::ostream* os) {
    *os << c.name;
}

struct TintCase {
    const char* name;
    std::uint32_t tint;
    const char* key;
    const char* file;
};

void PrintTo(const TintCase& c, std::ostream* os) {
    printCase(c, os);
}

class RepositoryTint : public ImagesTest, public testing::WithParamInterface<TintCase> {};

TEST_P(RepositoryTint, ThemedKeysFollowTheControlTint) {
    const TintCase& c = GetParam();
    SRImageRepository repository([&] { return c.tint; });
    auto image = repository.valueForKey(c.key);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->name(), c.file);
    EXPECT_TRUE(image->hasPixels());
}

INSTANTIATE_TEST_SUITE_P(
    Tints, RepositoryTint,
    testing::Values(TintCase{"GraphiteRecord", 6, "Record Lit", "rec_lit_GRAPHITE"},
                    TintCase{"BlueRecord", 1, "Record Lit", "rec_lit_AQUA"},
                    TintCase{"OtherTintRecord", 7, "Record Lit", "rec_lit_AQUA"},
                    TintCase{"GraphitePlain", 6, "Prefs Lit", "prefs_lit"},
                    TintCase{"BluePlain", 1, "Prefs Lit", "prefs_lit"},
                    TintCase{"GraphitePlayThru", 6, "Playthru On", "playthru_on_GRAPHITE"},
                    TintCase{"LastOfTable", 6, "LCD Display", "lcd_display"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImagesTest, EveryKeyOfTheTableHasItsImageAndTheEmptyImage) {
    SRImageRepository repository;
    EXPECT_EQ(repository.count(), 51u);
    auto empty = repository.valueForKey("Empty Image");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->size(), (Size{0, 0}));
    EXPECT_EQ(repository.valueForKey("No Such Key"), nullptr);
}

TEST_F(ImagesTest, MissingFilesLeaveTheirKeysEmptyButTheEmptyImageStays) {
    std::string empty = home.path() + "/no-resources";
    std::filesystem::create_directories(empty + "/images");
    const char* before = std::getenv("SONAREL_RESOURCES");
    std::string saved = before ? before : "";
    setenv("SONAREL_RESOURCES", empty.c_str(), 1);
    SRImageRepository repository;
    before ? setenv("SONAREL_RESOURCES", saved.c_str(), 1) : unsetenv("SONAREL_RESOURCES");
    EXPECT_EQ(repository.count(), 1u);
    EXPECT_NE(repository.valueForKey("Empty Image"), nullptr);
    EXPECT_EQ(repository.valueForKey("Record Lit"), nullptr);
}

struct DarkenCase {
    const char* name;
    Color color;
    int red, green, blue; // expected of a source pixel (200, 100, 0, alpha 77)
};

void PrintTo(const DarkenCase& c, std::ostream* os) {
    printCase(c, os);
}

class Darkening : public ImagesTest, public testing::WithParamInterface<DarkenCase> {};

TEST_P(Darkening, SubtractsAColourDependentAmountAndKeepsAlpha) {
    const DarkenCase& c = GetParam();
    QImage pixels(3, 2, QImage::Format_RGBA8888);
    pixels.fill(QColor(200, 100, 0, 77));
    auto source = Image::fromPixels(pixels);
    auto darker = darkenedImageWithColor(*source, c.color);
    ASSERT_NE(darker, nullptr);
    QImage out = darker->bitmap().convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(out.size(), QSize(3, 2));
    const uchar* p = out.constScanLine(1) + 4 * 2;
    EXPECT_EQ(p[0], c.red);
    EXPECT_EQ(p[1], c.green);
    EXPECT_EQ(p[2], c.blue);
    EXPECT_EQ(p[3], 77);
}

INSTANTIATE_TEST_SUITE_P(Colours, Darkening,
                         testing::Values(DarkenCase{"White", {1, 1, 1, 1}, 199, 99, 0},
                                         DarkenCase{"Black", {0, 0, 0, 1}, 0, 0, 0},
                                         DarkenCase{"Grey", {0.5f, 0.5f, 0.5f, 1}, 72, 0, 0},
                                         DarkenCase{
                                             "SeventyPercent", {0.7f, 0.7f, 0.7f, 0}, 123, 23, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImagesTest, DarkeningTruncatesTheSizeAndRefusesImagesWithoutPixels) {
    QImage pixels(12, 24, QImage::Format_RGBA8888);
    pixels.fill(Qt::white);
    auto source = Image::fromPixels(pixels);
    source->setSize(Size{10.6f, 20.2f});
    auto darker = darkenedImageWithColor(*source, Color{1, 1, 1, 1});
    ASSERT_NE(darker, nullptr);
    EXPECT_EQ(darker->bitmap().size(), QSize(10, 20));
    EXPECT_EQ(darkenedImageWithColor(*Image::empty(), Color{1, 1, 1, 1}), nullptr);
}

TEST_F(ImagesTest, DarkeningASizeLargerThanThePixelsLeavesTheRestTransparent) {
    QImage pixels(2, 2, QImage::Format_RGBA8888);
    pixels.fill(Qt::white);
    auto source = Image::fromPixels(pixels);
    source->setSize(Size{4, 4});
    auto darker = darkenedImageWithColor(*source, Color{1, 1, 1, 1});
    ASSERT_NE(darker, nullptr);
    EXPECT_EQ(darker->bitmap().pixelColor(3, 3).alpha(), 0);
    EXPECT_EQ(darker->bitmap().pixelColor(1, 1).red(), 254);
}

} // namespace
