#include "Carbon/CFString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct CopyCase {
    const char* name;
    const char* text;
    CFIndex bufferSize;
    bool fits;
};

class CFStringCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CFStringCopy, CopiesOnlyWhenTheBufferHoldsTextAndNul) {
    const CopyCase& c = GetParam();
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, c.text, kCFStringEncodingUTF8);
    ASSERT_NE(s, nullptr);
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(bool(CFStringGetCString(s, buffer, c.bufferSize, kCFStringEncodingUTF8)), c.fits);
    if (c.fits) {
        EXPECT_STREQ(buffer, c.text);
    }
    CFRelease(s);
}

INSTANTIATE_TEST_SUITE_P(Buffers, CFStringCopy,
                         ::testing::Values(CopyCase{"Exact", "sonarel", 8, true},
                                           CopyCase{"NoRoomForNul", "sonarel", 7, false},
                                           CopyCase{"Roomy", "sonarel", 32, true},
                                           CopyCase{"EmptyInOneByte", "", 1, true},
                                           CopyCase{"ZeroSizedBuffer", "", 0, false},
                                           CopyCase{"NegativeSize", "a", -1, false},
                                           CopyCase{"MultiByteCountsBytes", "h\xc3\xa9", 3, false},
                                           CopyCase{"MultiByteFits", "h\xc3\xa9", 4, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LengthCase {
    const char* name;
    const char* text;
    CFIndex utf16Units;
};

class CFStringLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(CFStringLength, CountsUtf16Units) {
    CFStringRef s =
        CFStringCreateWithCString(kCFAllocatorDefault, GetParam().text, kCFStringEncodingUTF8);
    EXPECT_EQ(CFStringGetLength(s), GetParam().utf16Units);
    CFRelease(s);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CFStringLength,
    ::testing::Values(LengthCase{"Empty", "", 0}, LengthCase{"Ascii", "abc", 3},
                      LengthCase{"TwoByte", "h\xc3\xa9", 2},
                      LengthCase{"ThreeByte", "\xe2\x82\xac", 1},
                      LengthCase{"SurrogatePair", "h\xc3\xa9\xf0\x9f\x8e\xb5", 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CFStringObjects, ConstantsAreOnePerTextAndKeepTheirText) {
    EXPECT_EQ(CFSTR("sonarel"), CFSTR("sonarel"));
    EXPECT_NE(CFSTR("sonarel"), CFSTR("Sonarel"));
    EXPECT_EQ(CFStringMakeConstant(std::string("son").append("arel").c_str()), CFSTR("sonarel"));
    EXPECT_STREQ(CFStringGetCStringPtr(CFSTR("sonarel"), kCFStringEncodingUTF8), "sonarel");
    EXPECT_EQ(CFStringMakeConstant(nullptr), nullptr);
}

TEST(CFStringObjects, CreatedStringsCopyTheirText) {
    char text[] = "input";
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
    text[0] = 'X';
    EXPECT_STREQ(CFStringGetCStringPtr(s, kCFStringEncodingUTF8), "input");
    EXPECT_EQ(CFGetTypeID(s), CFStringGetTypeID());
    CFRelease(s);
}

TEST(CFStringObjects, NullAndForeignObjectsGiveNothing) {
    EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
    char buffer[8] = "keep";
    EXPECT_FALSE(CFStringGetCString(nullptr, buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(CFStringGetCStringPtr(nullptr, kCFStringEncodingUTF8), nullptr);
    EXPECT_EQ(CFStringGetLength(nullptr), 0);
    CFStringRef s = CFSTR("x");
    EXPECT_FALSE(CFStringGetCString(s, nullptr, 8, kCFStringEncodingUTF8));
}

} // namespace
