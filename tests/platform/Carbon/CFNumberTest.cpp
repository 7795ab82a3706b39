#include "Carbon/CFNumber.h"
#include "Carbon/CFString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Reads back what CFNumberGetValue stored for the given type, widened.
std::int64_t Widen(CFNumberType type, const std::int64_t& stored) {
    switch (type) {
    case kCFNumberSInt16Type: {
        std::int16_t n;
        std::memcpy(&n, &stored, sizeof n);
        return n;
    }
    case kCFNumberSInt32Type:
    case kCFNumberIntType: {
        std::int32_t n;
        std::memcpy(&n, &stored, sizeof n);
        return n;
    }
    default:
        return stored;
    }
}

struct ReadCase {
    const char* name;
    std::int64_t stored;
    CFNumberType readAs;
    bool fits;
};

class CFNumberRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CFNumberRead, ReportsWhetherTheValueFits) {
    const ReadCase& c = GetParam();
    CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &c.stored);
    std::int64_t out = 0;
    EXPECT_EQ(bool(CFNumberGetValue(n, c.readAs, &out)), c.fits);
    if (c.fits) {
        EXPECT_EQ(Widen(c.readAs, out), c.stored);
    }
    CFRelease(n);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, CFNumberRead,
    ::testing::Values(ReadCase{"VendorAs16", 0x077d, kCFNumberSInt16Type, true},
                      ReadCase{"Max16", 32767, kCFNumberSInt16Type, true},
                      ReadCase{"Min16", -32768, kCFNumberSInt16Type, true},
                      ReadCase{"TooBigFor16", 0x12345, kCFNumberSInt16Type, false},
                      ReadCase{"TooSmallFor16", -32769, kCFNumberSInt16Type, false},
                      ReadCase{"RateWordAs32", 0x2B110000, kCFNumberSInt32Type, true},
                      ReadCase{"NegativeAsInt", -1, kCFNumberIntType, true},
                      ReadCase{"TooBigFor32", 0x1AC440000LL, kCFNumberSInt32Type, false},
                      ReadCase{"TooBigForInt", 0x80000000LL, kCFNumberIntType, false},
                      ReadCase{"NegativeAs64", -5, kCFNumberSInt64Type, true},
                      ReadCase{"HugeAsLongLong", INT64_MIN, kCFNumberLongLongType, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct CreateCase {
    const char* name;
    CFNumberType type;
    std::int64_t value; // stored in the type's own width below
};

class CFNumberCreateFrom : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CFNumberCreateFrom, ReadsOnlyTheTypesWidth) {
    const CreateCase& c = GetParam();
    // The bytes past the type's width are junk that must not leak into the value.
    unsigned char input[8];
    std::memset(input, 0xA5, sizeof input);
    switch (c.type) {
    case kCFNumberSInt16Type: {
        auto v = static_cast<std::int16_t>(c.value);
        std::memcpy(input, &v, sizeof v);
        break;
    }
    case kCFNumberSInt32Type:
    case kCFNumberIntType: {
        auto v = static_cast<std::int32_t>(c.value);
        std::memcpy(input, &v, sizeof v);
        break;
    }
    default:
        std::memcpy(input, &c.value, sizeof c.value);
    }
    CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, c.type, input);
    ASSERT_NE(n, nullptr);
    std::int64_t out = 0;
    ASSERT_TRUE(CFNumberGetValue(n, kCFNumberSInt64Type, &out));
    EXPECT_EQ(out, c.value);
    CFRelease(n);
}

INSTANTIATE_TEST_SUITE_P(Types, CFNumberCreateFrom,
                         ::testing::Values(CreateCase{"SInt16", kCFNumberSInt16Type, -2},
                                           CreateCase{"SInt32", kCFNumberSInt32Type, 96000},
                                           CreateCase{"Int", kCFNumberIntType, -44100},
                                           CreateCase{"SInt64", kCFNumberSInt64Type, 1LL << 40},
                                           CreateCase{"LongLong", kCFNumberLongLongType,
                                                      -(1LL << 40)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CFNumberObjects, BadArgumentsGiveNothing) {
    int value = 1;
    EXPECT_EQ(CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, nullptr), nullptr);
    EXPECT_EQ(CFNumberCreate(kCFAllocatorDefault, static_cast<CFNumberType>(99), &value), nullptr);
    CFNumberRef n = CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &value);
    EXPECT_FALSE(CFNumberGetValue(n, kCFNumberIntType, nullptr));
    EXPECT_FALSE(CFNumberGetValue(n, static_cast<CFNumberType>(99), &value));
    CFRelease(n);
    // A string handed where a number was expected is refused, not misread.
    EXPECT_FALSE(
        CFNumberGetValue(reinterpret_cast<CFNumberRef>(CFSTR("44100")), kCFNumberIntType, &value));
    EXPECT_EQ(value, 1);
}

} // namespace
