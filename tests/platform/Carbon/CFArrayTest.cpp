#include "Carbon/CFArray.h"
#include "Carbon/CFData.h"
#include "Carbon/CFNumber.h"
#include "Carbon/CFString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An array of a string, a number and data, as the capture library's device lists and user data
// mix them; each element is held by the array alone.
class MixedArray : public ::testing::Test {
protected:
    void SetUp() override {
        array_ = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
        uid_ = CFStringCreateWithCString(kCFAllocatorDefault, "sink", kCFStringEncodingUTF8);
        int rate = 48000;
        rate_ = CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &rate);
        const UInt8 bytes[] = {1, 2};
        data_ = CFDataCreate(kCFAllocatorDefault, bytes, 2);
        for (CFTypeRef v : {CFTypeRef(uid_), CFTypeRef(rate_), CFTypeRef(data_)}) {
            CFArrayAppendValue(array_, v);
        }
    }
    void TearDown() override {
        CFRelease(array_);
        CFRelease(uid_);
        CFRelease(rate_);
        CFRelease(data_);
    }
    CFMutableArrayRef array_ = nullptr;
    CFStringRef uid_ = nullptr;
    CFNumberRef rate_ = nullptr;
    CFDataRef data_ = nullptr;
};

TEST_F(MixedArray, KeepsOrderAndTypes) {
    ASSERT_EQ(CFArrayGetCount(array_), 3);
    EXPECT_EQ(CFArrayGetValueAtIndex(array_, 0), uid_);
    EXPECT_EQ(CFGetTypeID(CFArrayGetValueAtIndex(array_, 1)), CFNumberGetTypeID());
    EXPECT_EQ(CFGetTypeID(CFArrayGetValueAtIndex(array_, 2)), CFDataGetTypeID());
    EXPECT_EQ(CFArrayGetValueAtIndex(array_, 3), nullptr);
    EXPECT_EQ(CFArrayGetValueAtIndex(array_, -1), nullptr);
}

TEST_F(MixedArray, HoldsAReferenceToEachValueUntilItGoes) {
    EXPECT_EQ(CFGetRetainCount(uid_), 2);
    EXPECT_EQ(CFGetRetainCount(rate_), 2);
    CFRetain(array_);
    CFRelease(array_);
    EXPECT_EQ(CFGetRetainCount(uid_), 2);
    CFRelease(array_);
    array_ = nullptr;
    EXPECT_EQ(CFGetRetainCount(uid_), 1);
    EXPECT_EQ(CFGetRetainCount(data_), 1);
}

struct ContainsCase {
    const char* name;
    CFIndex location;
    CFIndex length;
    const char* wanted;
    bool found;
};

class MixedArrayContains : public MixedArray, public ::testing::WithParamInterface<ContainsCase> {};

TEST_P(MixedArrayContains, FindsEqualValuesInTheRangeOnly) {
    const ContainsCase& c = GetParam();
    EXPECT_EQ(bool(CFArrayContainsValue(array_, CFRangeMake(c.location, c.length),
                                        CFStringMakeConstant(c.wanted))),
              c.found);
}

INSTANTIATE_TEST_SUITE_P(Ranges, MixedArrayContains,
                         ::testing::Values(ContainsCase{"WholeArray", 0, 3, "sink", true},
                                           ContainsCase{"OtherText", 0, 3, "other", false},
                                           ContainsCase{"RangeAfterIt", 1, 2, "sink", false},
                                           ContainsCase{"EmptyRange", 0, 0, "sink", false},
                                           ContainsCase{"RangePastTheEnd", 0, 100, "sink", true},
                                           ContainsCase{"HugeLength", 0, 0x7FFFFFFFFFFFFFFFL,
                                                        "sink", true},
                                           ContainsCase{"NegativeStart", -2, 3, "sink", true},
                                           ContainsCase{"StartPastTheEnd", 5, 3, "sink", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CFArrayObjects, ImmutableArrayRetainsItsValues) {
    CFStringRef a = CFStringCreateWithCString(kCFAllocatorDefault, "a", kCFStringEncodingUTF8);
    const void* values[] = {a, CFSTR("b")};
    CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, values, 2, &kCFTypeArrayCallBacks);
    ASSERT_EQ(CFArrayGetCount(array), 2);
    EXPECT_EQ(CFGetRetainCount(a), 2);
    CFRelease(array);
    EXPECT_EQ(CFGetRetainCount(a), 1);
    CFRelease(a);
}

TEST(CFArrayObjects, BadArgumentsAreRefused) {
    EXPECT_EQ(CFArrayCreate(kCFAllocatorDefault, nullptr, 2, &kCFTypeArrayCallBacks), nullptr);
    EXPECT_EQ(CFArrayCreate(kCFAllocatorDefault, nullptr, -1, &kCFTypeArrayCallBacks), nullptr);
    CFArrayRef empty = CFArrayCreate(kCFAllocatorDefault, nullptr, 0, &kCFTypeArrayCallBacks);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(CFArrayGetCount(empty), 0);
    CFRelease(empty);
    // Something that is not an array counts as empty and cannot be appended to.
    CFStringRef notArray = CFSTR("not an array");
    CFArrayAppendValue(static_cast<CFMutableArrayRef>(const_cast<void*>(CFTypeRef(notArray))),
                       CFSTR("x"));
    EXPECT_EQ(CFArrayGetCount(reinterpret_cast<CFArrayRef>(notArray)), 0);
    EXPECT_STREQ(CFStringGetCStringPtr(notArray, kCFStringEncodingUTF8), "not an array");
}

} // namespace
