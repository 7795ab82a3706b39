#include "Carbon/CFDictionary.h"
#include "Carbon/CFNumber.h"
#include "Carbon/CFString.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

CFNumberRef Number(int value) {
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &value);
}

int IntOf(const void* number) {
    int value = -1;
    CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberIntType, &value);
    return value;
}

// A property list as the audio service receives it: rate and channels under string keys.
class Properties : public ::testing::Test {
protected:
    void SetUp() override {
        dict_ = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                          &kCFTypeDictionaryValueCallBacks);
        set("IOAudioSampleRate", 44100);
        set("IOAudioNumChannels", 2);
    }
    void TearDown() override { CFRelease(dict_); }
    void set(const char* key, int value) {
        CFNumberRef n = Number(value);
        CFDictionarySetValue(dict_, CFStringMakeConstant(key), n);
        CFRelease(n);
    }
    CFMutableDictionaryRef dict_ = nullptr;
};

struct LookupCase {
    const char* name;
    const char* key;
    bool createdKey; // look up with a new string object rather than the constant
    int expected;    // -1: absent
};

class PropertiesLookup : public Properties, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(PropertiesLookup, FindsValuesByKeyText) {
    const LookupCase& c = GetParam();
    CFStringRef key =
        c.createdKey ? CFStringCreateWithCString(kCFAllocatorDefault, c.key, kCFStringEncodingUTF8)
                     : CFStringMakeConstant(c.key);
    const void* value = CFDictionaryGetValue(dict_, key);
    if (c.expected < 0) {
        EXPECT_EQ(value, nullptr);
    } else {
        EXPECT_EQ(IntOf(value), c.expected);
    }
    CFRelease(key);
}

INSTANTIATE_TEST_SUITE_P(Keys, PropertiesLookup,
                         ::testing::Values(LookupCase{"ConstantKey", "IOAudioSampleRate", false,
                                                      44100},
                                           LookupCase{"CreatedKey", "IOAudioNumChannels", true, 2},
                                           LookupCase{"OtherCase", "ioaudiosamplerate", false, -1},
                                           LookupCase{"Prefix", "IOAudio", true, -1},
                                           LookupCase{"Empty", "", false, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Properties, SettingAnEqualKeyReplacesTheValue) {
    CFStringRef key =
        CFStringCreateWithCString(kCFAllocatorDefault, "IOAudioSampleRate", kCFStringEncodingUTF8);
    CFNumberRef n = Number(48000);
    CFDictionarySetValue(dict_, key, n);
    EXPECT_EQ(CFDictionaryGetCount(dict_), 2);
    EXPECT_EQ(IntOf(CFDictionaryGetValue(dict_, CFSTR("IOAudioSampleRate"))), 48000);
    EXPECT_EQ(CFGetRetainCount(n), 2);
    EXPECT_EQ(CFGetRetainCount(key), 1); // the first key stays
    // Setting the value it already holds keeps it alive.
    CFDictionarySetValue(dict_, CFSTR("IOAudioSampleRate"), n);
    EXPECT_EQ(CFGetRetainCount(n), 2);
    CFRelease(n);
    EXPECT_EQ(IntOf(CFDictionaryGetValue(dict_, key)), 48000);
    CFRelease(key);
}

TEST_F(Properties, HoldsKeysAndValuesUntilItGoes) {
    CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, "Name", kCFStringEncodingUTF8);
    CFStringRef value =
        CFStringCreateWithCString(kCFAllocatorDefault, "Sink", kCFStringEncodingUTF8);
    CFDictionarySetValue(dict_, key, value);
    EXPECT_EQ(CFGetRetainCount(key), 2);
    EXPECT_EQ(CFGetRetainCount(value), 2);
    CFRelease(dict_);
    dict_ = nullptr;
    EXPECT_EQ(CFGetRetainCount(key), 1);
    EXPECT_EQ(CFGetRetainCount(value), 1);
    CFRelease(key);
    CFRelease(value);
}

TEST_F(Properties, AppliesInTheOrderKeysWereAdded) {
    set("IOAudioSampleRate", 96000); // a replacement keeps its place
    set("IOAudioDevices", 0);
    std::vector<std::pair<std::string, int>> seen;
    CFDictionaryApplyFunction(
        dict_,
        [](const void* key, const void* value, void* context) {
            static_cast<decltype(seen)*>(context)->emplace_back(
                CFStringGetCStringPtr(static_cast<CFStringRef>(key), kCFStringEncodingUTF8),
                IntOf(value));
        },
        &seen);
    const std::vector<std::pair<std::string, int>> expected{
        {"IOAudioSampleRate", 96000}, {"IOAudioNumChannels", 2}, {"IOAudioDevices", 0}};
    EXPECT_EQ(seen, expected);
}

TEST_F(Properties, NumberKeysDoNotMeetTextKeys) {
    CFNumberRef one = Number(1);
    CFDictionarySetValue(dict_, one, CFSTR("number"));
    CFDictionarySetValue(dict_, CFSTR("1"), CFSTR("text"));
    EXPECT_EQ(CFDictionaryGetCount(dict_), 4);
    CFNumberRef otherOne = Number(1);
    EXPECT_EQ(CFDictionaryGetValue(dict_, otherOne), CFSTR("number"));
    EXPECT_EQ(CFDictionaryGetValue(dict_, CFSTR("1")), CFSTR("text"));
    CFRelease(one);
    CFRelease(otherOne);
}

TEST(CFDictionaryObjects, NullKeysAndForeignObjectsAreIgnored) {
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(d, nullptr, CFSTR("x"));
    EXPECT_EQ(CFDictionaryGetCount(d), 0);
    EXPECT_EQ(CFDictionaryGetValue(d, nullptr), nullptr);
    CFRelease(d);
    CFDictionaryRef notDict = reinterpret_cast<CFDictionaryRef>(CFSTR("not a dictionary"));
    EXPECT_EQ(CFDictionaryGetCount(notDict), 0);
    EXPECT_EQ(CFDictionaryGetValue(notDict, CFSTR("x")), nullptr);
    EXPECT_EQ(CFDictionaryGetValue(nullptr, CFSTR("x")), nullptr);
}

} // namespace
