#include "Carbon/CFArray.h"
#include "Carbon/CFData.h"
#include "Carbon/CFDictionary.h"
#include "Carbon/CFNumber.h"
#include "Carbon/CFString.h"
#include "Carbon/CFUUID.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

CFTypeRef MakeString(const char* text) {
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
}

CFTypeRef MakeNumber(int value) {
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &value);
}

CFTypeRef MakeData(const char* text) {
    return CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text),
                        static_cast<CFIndex>(std::char_traits<char>::length(text)));
}

CFTypeRef MakeArray(std::vector<CFTypeRef> values) {
    CFTypeRef array = CFArrayCreate(kCFAllocatorDefault, values.data(),
                                    static_cast<CFIndex>(values.size()), &kCFTypeArrayCallBacks);
    for (CFTypeRef v : values) {
        CFRelease(v);
    }
    return array;
}

CFTypeRef MakeDictionary(const char* key, CFTypeRef value) {
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(d, CFStringMakeConstant(key), value);
    CFRelease(value);
    return d;
}

struct KindCase {
    const char* name;
    std::function<CFTypeRef()> make;
    CFTypeID (*typeID)();
};

const KindCase kKinds[] = {
    {"String", [] { return MakeString("sonarel"); }, CFStringGetTypeID},
    {"Number", [] { return MakeNumber(44100); }, CFNumberGetTypeID},
    {"Data", [] { return MakeData("abc"); }, CFDataGetTypeID},
    {"Array",
     [] {
         return MakeArray({MakeString("a"), MakeNumber(1)});
     },
     CFArrayGetTypeID},
    {"Dictionary", [] { return MakeDictionary("k", MakeNumber(2)); }, CFDictionaryGetTypeID},
};

class CFCounted : public ::testing::TestWithParam<KindCase> {};

TEST_P(CFCounted, RetainAndReleaseMoveTheCountByOne) {
    CFTypeRef object = GetParam().make();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(CFGetTypeID(object), GetParam().typeID());
    EXPECT_EQ(CFGetRetainCount(object), 1);
    EXPECT_EQ(CFRetain(object), object);
    EXPECT_EQ(CFRetain(object), object);
    EXPECT_EQ(CFGetRetainCount(object), 3);
    CFRelease(object);
    CFRelease(object);
    EXPECT_EQ(CFGetRetainCount(object), 1);
    CFRelease(object); // the sanitizer build reports a leak or a double free here
}

TEST_P(CFCounted, RetainsFromManyThreadsAreNotLost) {
    CFTypeRef object = GetParam().make();
    constexpr int kThreads = 8;
    constexpr int kRounds = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([object] {
            for (int i = 0; i < kRounds; ++i) {
                CFRetain(object);
                CFRetain(object);
                CFRelease(object);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(CFGetRetainCount(object), 1 + kThreads * kRounds);
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([object] {
            for (int i = 0; i < kRounds; ++i) {
                CFRelease(object);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(CFGetRetainCount(object), 1);
    CFRelease(object);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CFCounted, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CFBase, TypeIDsAreDistinctAndNullHasNone) {
    const CFTypeID ids[] = {CFStringGetTypeID(),     CFNumberGetTypeID(), CFArrayGetTypeID(),
                            CFDictionaryGetTypeID(), CFDataGetTypeID(),   CFUUIDGetTypeID()};
    for (std::size_t i = 0; i < std::size(ids); ++i) {
        EXPECT_NE(ids[i], 0u);
        for (std::size_t j = i + 1; j < std::size(ids); ++j) {
            EXPECT_NE(ids[i], ids[j]);
        }
    }
    EXPECT_EQ(CFGetTypeID(nullptr), 0u);
    EXPECT_EQ(CFGetRetainCount(nullptr), 0);
    EXPECT_EQ(CFRetain(nullptr), nullptr);
    CFRelease(nullptr);
    EXPECT_TRUE(CFEqual(nullptr, nullptr));
    EXPECT_FALSE(CFEqual(CFSTR("x"), nullptr));
    EXPECT_FALSE(CFEqual(nullptr, CFSTR("x")));
}

TEST(CFBase, ConstantsOutliveAnyNumberOfReleases) {
    CFStringRef constant = CFSTR("kept for the process");
    EXPECT_EQ(CFGetRetainCount(constant), kCFRetainCountConstant);
    CFRelease(constant);
    CFRelease(constant);
    EXPECT_EQ(CFGetRetainCount(constant), kCFRetainCountConstant);
    EXPECT_STREQ(CFStringGetCStringPtr(constant, kCFStringEncodingUTF8), "kept for the process");
}

struct EqualityCase {
    const char* name;
    std::function<CFTypeRef()> a;
    std::function<CFTypeRef()> b;
    bool equal;
};

class CFEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P(CFEquality, EqualValuesAreEqualAndHashAlike) {
    CFTypeRef a = GetParam().a();
    CFTypeRef b = GetParam().b();
    EXPECT_EQ(bool(CFEqual(a, b)), GetParam().equal);
    EXPECT_EQ(bool(CFEqual(b, a)), GetParam().equal);
    EXPECT_TRUE(CFEqual(a, a));
    if (GetParam().equal) {
        EXPECT_EQ(CFHash(a), CFHash(b));
    }
    CFRelease(a);
    CFRelease(b);
}

INSTANTIATE_TEST_SUITE_P(
    Values, CFEquality,
    ::testing::Values(
        EqualityCase{"SameText", [] { return MakeString("uid"); }, [] { return MakeString("uid"); },
                     true},
        EqualityCase{"CreatedAndConstantText", [] { return MakeString("uid"); },
                     [] { return CFSTR("uid"); }, true},
        EqualityCase{"OtherText", [] { return MakeString("uid"); },
                     [] { return MakeString("uiD"); }, false},
        EqualityCase{"EmptyText", [] { return MakeString(""); }, [] { return CFSTR(""); }, true},
        EqualityCase{"SameNumber", [] { return MakeNumber(7); },
                     [] {
                         long long v = 7;
                         return CFTypeRef(CFNumberCreate(nullptr, kCFNumberLongLongType, &v));
                     },
                     true},
        EqualityCase{"OtherNumber", [] { return MakeNumber(7); }, [] { return MakeNumber(8); },
                     false},
        EqualityCase{"NumberAndItsText", [] { return MakeNumber(1); },
                     [] { return MakeString("1"); }, false},
        EqualityCase{"TextAndItsBytes", [] { return MakeString("abc"); },
                     [] { return MakeData("abc"); }, false},
        EqualityCase{"SameBytes", [] { return MakeData("abc"); }, [] { return MakeData("abc"); },
                     true},
        EqualityCase{"ShorterBytes", [] { return MakeData("abc"); }, [] { return MakeData("ab"); },
                     false},
        EqualityCase{"ArraysOfEqualValues",
                     [] {
                         return MakeArray({MakeString("a"), MakeNumber(1)});
                     },
                     [] {
                         return MakeArray({MakeString("a"), MakeNumber(1)});
                     },
                     true},
        EqualityCase{"ArraysInOtherOrder",
                     [] {
                         return MakeArray({MakeString("a"), MakeNumber(1)});
                     },
                     [] {
                         return MakeArray({MakeNumber(1), MakeString("a")});
                     },
                     false},
        EqualityCase{"ArrayAndLongerArray", [] { return MakeArray({MakeString("a")}); },
                     [] {
                         return MakeArray({MakeString("a"), MakeString("a")});
                     },
                     false},
        EqualityCase{"DictionariesOfEqualValues",
                     [] { return MakeDictionary("rate", MakeNumber(48000)); },
                     [] { return MakeDictionary("rate", MakeNumber(48000)); }, true},
        EqualityCase{"DictionariesOfOtherValues",
                     [] { return MakeDictionary("rate", MakeNumber(48000)); },
                     [] { return MakeDictionary("rate", MakeNumber(44100)); }, false},
        EqualityCase{"DictionariesOfOtherKeys",
                     [] { return MakeDictionary("rate", MakeNumber(48000)); },
                     [] { return MakeDictionary("Rate", MakeNumber(48000)); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
