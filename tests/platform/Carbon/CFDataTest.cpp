#include "Carbon/CFData.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CFDataObjects, KeepsACopyOfItsBytes) {
    UInt8 bytes[] = {1, 2, 3};
    CFDataRef d = CFDataCreate(kCFAllocatorDefault, bytes, 3);
    bytes[2] = 9;
    ASSERT_EQ(CFDataGetLength(d), 3);
    EXPECT_EQ(CFDataGetBytePtr(d)[2], 3);
    EXPECT_EQ(CFGetTypeID(d), CFDataGetTypeID());
    CFRelease(d);
}

struct CreateCase {
    const char* name;
    bool withBytes;
    CFIndex length;
    bool made;
};

class CFDataCreateArgs : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CFDataCreateArgs, RefusesWhatCannotBeRead) {
    const UInt8 bytes[4] = {};
    CFDataRef d = CFDataCreate(kCFAllocatorDefault, GetParam().withBytes ? bytes : nullptr,
                               GetParam().length);
    EXPECT_EQ(d != nullptr, GetParam().made);
    if (d != nullptr) {
        EXPECT_EQ(CFDataGetLength(d), GetParam().length);
    }
    CFRelease(d);
}

INSTANTIATE_TEST_SUITE_P(Args, CFDataCreateArgs,
                         ::testing::Values(CreateCase{"Bytes", true, 4, true},
                                           CreateCase{"EmptyWithoutBytes", false, 0, true},
                                           CreateCase{"LengthWithoutBytes", false, 4, false},
                                           CreateCase{"NegativeLength", true, -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CFDataObjects, NullHasNoBytes) {
    EXPECT_EQ(CFDataGetLength(nullptr), 0);
    EXPECT_EQ(CFDataGetBytePtr(nullptr), nullptr);
}

} // namespace
