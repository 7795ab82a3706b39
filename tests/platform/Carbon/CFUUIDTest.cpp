#include "Carbon/CFUUID.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

CFUUIDRef Make(UInt8 first, UInt8 last) {
    return CFUUIDGetConstantUUIDWithBytes(nullptr, first, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                          14, last);
}

TEST(CFUUIDObjects, OneConstantPerValue) {
    CFUUIDRef a = Make(0xFA, 0xD5);
    EXPECT_EQ(a, Make(0xFA, 0xD5));
    EXPECT_NE(a, Make(0xFA, 0xD4));
    EXPECT_NE(a, Make(0xFB, 0xD5));
    EXPECT_TRUE(CFEqual(a, Make(0xFA, 0xD5)));
    EXPECT_FALSE(CFEqual(a, Make(0x78, 0xD5)));
    EXPECT_EQ(CFGetTypeID(a), CFUUIDGetTypeID());
    CFRelease(a); // a constant: still there
    EXPECT_EQ(CFUUIDGetUUIDBytes(a).byte0, 0xFA);
}

TEST(CFUUIDObjects, GivesBackItsBytes) {
    const CFUUIDBytes bytes = CFUUIDGetUUIDBytes(Make(0xC2, 0x6F));
    const UInt8 expected[16] = {0xC2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x6F};
    EXPECT_EQ(std::memcmp(&bytes, expected, sizeof expected), 0);
    const CFUUIDBytes none = CFUUIDGetUUIDBytes(nullptr);
    const UInt8 zero[16] = {};
    EXPECT_EQ(std::memcmp(&none, zero, sizeof zero), 0);
}

} // namespace
