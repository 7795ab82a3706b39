#include "core/stddebug.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DebugCase {
    const char* name;
    const char* msg;
    long err;
    const char* line;
    int thrown;
    const char* expected;
};

class DebugLine : public ::testing::TestWithParam<DebugCase> {};

TEST_P(DebugLine, PrintsExactLineWithCrLf) {
    const DebugCase& c = GetParam();
    ::testing::internal::CaptureStderr();
    Debug(c.msg, c.err, "a", c.line, c.thrown, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DebugLine,
    ::testing::Values(DebugCase{"NullTrace", nullptr, 0, "12", 0, "Trace @ a:12\r\n"},
                      DebugCase{"EmptyThrow", "", -50, "7", 1, "Throw : -50 @ a:7\r\n"},
                      DebugCase{"WithStatus", "bad", 3, "9", 0, "bad : 3 @ a:9\r\n"},
                      DebugCase{"ThrownNoStatus", "note", 0, "1", 1, "note @ a:1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DebugAssert, EndsProcessWithOneWhenStatusIsZero) {
    EXPECT_EXIT(Debug(nullptr, 0, "a", "3", 0, 1), ::testing::ExitedWithCode(1), "Assert @ a:3");
}

TEST(DebugAssert, EndsProcessWithStatus) {
    EXPECT_EXIT(Debug("x", 5, "a", "3", 0, 1), ::testing::ExitedWithCode(5), "x : 5 @ a:3");
}

TEST(DebugAssert, StatusThatReadsAsSuccessBecomesOne) {
    EXPECT_EXIT(Debug("x", -256, "a", "3", 0, 1), ::testing::ExitedWithCode(1), "");
}

} // namespace
