#include "IOKit/CFTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct NumberCase {
    const char* name;
    std::int64_t stored;
    CFNumberType readAs;
    bool fits;
};

class CFNumberRead : public ::testing::TestWithParam<NumberCase> {};

TEST_P(CFNumberRead, ReportsWhetherTheValueFits) {
    const NumberCase& c = GetParam();
    CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &c.stored);
    std::int64_t out = 0;
    EXPECT_EQ(CFNumberGetValue(n, c.readAs, &out), c.fits);
    if (c.fits) {
        std::int64_t back = c.readAs == kCFNumberSInt16Type   ? std::int16_t(out)
                            : c.readAs == kCFNumberSInt32Type ? std::int32_t(out)
                                                              : out;
        EXPECT_EQ(back, c.stored);
    }
    CFRelease(n);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, CFNumberRead,
    ::testing::Values(NumberCase{"VendorAs16", 0x077d, kCFNumberSInt16Type, true},
                      NumberCase{"TooBigFor16", 0x12345, kCFNumberSInt16Type, false},
                      NumberCase{"RateWordAs32", 0x2B110000, kCFNumberSInt32Type, true},
                      NumberCase{"TooBigFor32", 0x1AC440000LL, kCFNumberSInt32Type, false},
                      NumberCase{"NegativeAs64", -5, kCFNumberSInt64Type, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CFString, CopiesOnlyWhenTheBufferHoldsTextAndNul) {
    CFStringRef s =
        CFStringCreateWithCString(kCFAllocatorDefault, "sonarel", kCFStringEncodingUTF8);
    char small[7];
    char fits[8];
    EXPECT_FALSE(CFStringGetCString(s, small, sizeof small, kCFStringEncodingUTF8));
    ASSERT_TRUE(CFStringGetCString(s, fits, sizeof fits, kCFStringEncodingUTF8));
    EXPECT_STREQ(fits, "sonarel");
    EXPECT_TRUE(CFEqual(s, CFSTR("sonarel")));
    EXPECT_EQ(CFSTR("sonarel"), CFSTR("sonarel"));
    CFRelease(s);
}

TEST(CFContainers, HoldAReferenceToWhatTheyContain) {
    CFStringRef uid = CFStringCreateWithCString(kCFAllocatorDefault, "sink", kCFStringEncodingUTF8);
    CFMutableArrayRef array = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(array, uid);
    EXPECT_EQ(CFGetRetainCount(uid), 2);
    EXPECT_TRUE(CFArrayContainsValue(array, CFRangeMake(0, 1), CFSTR("sink")));
    EXPECT_FALSE(CFArrayContainsValue(array, CFRangeMake(0, 1), CFSTR("other")));
    EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), nullptr);
    CFRelease(array);
    EXPECT_EQ(CFGetRetainCount(uid), 1);
    CFRelease(uid);
}

TEST(CFContainers, DictionaryReplacesEqualKeysAndComparesByValue) {
    auto make = [](int value) {
        CFMutableDictionaryRef d =
            CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks);
        CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &value);
        CFDictionarySetValue(d, CFSTR("key"), n);
        CFRelease(n);
        return d;
    };
    CFMutableDictionaryRef a = make(1);
    CFMutableDictionaryRef b = make(2);
    EXPECT_FALSE(CFEqual(a, b));
    CFDictionarySetValue(b, CFSTR("key"), CFDictionaryGetValue(a, CFSTR("key")));
    EXPECT_EQ(CFDictionaryGetCount(b), 1);
    EXPECT_TRUE(CFEqual(a, b));
    CFRelease(a);
    CFRelease(b);
}

TEST(CFData, KeepsItsBytes) {
    const UInt8 bytes[] = {1, 2, 3};
    CFDataRef d = CFDataCreate(kCFAllocatorDefault, bytes, 3);
    ASSERT_EQ(CFDataGetLength(d), 3);
    EXPECT_EQ(CFDataGetBytePtr(d)[2], 3);
    EXPECT_EQ(CFDataCreate(kCFAllocatorDefault, nullptr, 4), nullptr);
    CFRelease(d);
}

} // namespace
