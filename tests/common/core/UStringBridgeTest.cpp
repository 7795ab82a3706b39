#include "core/UStringBridge.h"
#include "core/Memory.h"
#include "core/UString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct StringGuard {
    CFStringRef s;
    ~StringGuard() { CFRelease(s); }
};

TEST(UStringBridge, MacRomanTextRoundTrips) {
    StringGuard g{CFStr_FromCString("caf\x8E and more", 4)};
    ASSERT_NE(g.s, nullptr);
    EXPECT_STREQ(CFStringGetCStringPtr(g.s, kCFStringEncodingUTF8), "caf\xC3\xA9");
    char buffer[8];
    EXPECT_STREQ(CFStr_ToCString(buffer, g.s, sizeof buffer, kUStrNoLimit), "caf\x8E");
    EXPECT_STREQ(CFStr_ToCString(buffer, g.s, 3, kUStrNoLimit), "ca");
    EXPECT_EQ(CFStr_CStringLength(g.s), 4u);
    EXPECT_EQ(CFStr_UStrByteLength(g.s), 8u);
    char* copy = CFStr_CopyCString(g.s);
    EXPECT_STREQ(copy, "caf\x8E");
    Ptr_Dispose(copy);
}

TEST(UStringBridge, Utf16TextAndCharactersWithoutMacCode) {
    StringGuard g{CFStr_FromUStr(u"\u4e00\U0001F600xyz", 3)};
    ASSERT_NE(g.s, nullptr);
    UTF16Char wide[8];
    EXPECT_EQ(std::u16string(CFStr_ToUStr(wide, g.s, sizeof wide, kUStrNoLimit)),
              u"\u4e00\U0001F600x");
    char narrow[8];
    EXPECT_STREQ(CFStr_ToCString(narrow, g.s, sizeof narrow, kUStrNoLimit), "\x1A\x1Ax");
    UTF16Char* copy = CFStr_CopyUStr(g.s);
    EXPECT_EQ(std::u16string(copy), u"\u4e00\U0001F600x");
    Ptr_Dispose(copy);
    Handle h = CFStr_CopyUTF16Handle(g.s);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(*h), Handle_GetSize(h) / 2),
              u"\uFEFF\u4e00\U0001F600x");
    CFStringRef back = CFStr_FromHandle(h);
    EXPECT_STREQ(CFStringGetCStringPtr(back, kCFStringEncodingUTF8),
                 CFStringGetCStringPtr(g.s, kCFStringEncodingUTF8));
    CFRelease(back);
    Handle_Dispose(h);
}

TEST(UStringBridge, HandleWithoutMarkIsMacRomanAndForeignOrderIsSwapped) {
    Handle mac = Handle_FromData("\x8E", 1);
    StringGuard a{CFStr_FromHandle(mac)};
    EXPECT_STREQ(CFStringGetCStringPtr(a.s, kCFStringEncodingUTF8), "\xC3\xA9");
    Handle_Dispose(mac);
    const UTF16Char swapped[] = {0xFFFE, 0x4100};
    Handle foreign = Handle_FromData(swapped, sizeof swapped);
    StringGuard b{CFStr_FromHandle(foreign)};
    EXPECT_STREQ(CFStringGetCStringPtr(b.s, kCFStringEncodingUTF8), "A");
    Handle_Dispose(foreign);
}

} // namespace
