// An action run as a workflow host runs it, and the text forms of parameters and errors.

#include "Automator/AMActionError.h"
#include "Automator/AMActionRun.h"
#include "Automator/AMBundleAction.h"
#include "Automator/AMParameterText.h"
#include "Foundation/RunLoop.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A case's own name as the name of its test.
template <class Case> std::string caseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Value;

// An action whose run is the test's own function.
class ScriptedAction : public Automator::AMBundleAction {
public:
    using Body = std::function<Array(const Array&, Dictionary*)>;
    explicit ScriptedAction(Body body) : body_(std::move(body)) {}
    Array runWithInput(const Array& input, AMBundleAction*, Dictionary* errorInfo) override {
        return body_(input, errorInfo);
    }

private:
    Body body_;
};

TEST(ActionRun, RunsOnWorkerWhileMainThreadServesHandedWork) {
    bool workerOnMain = true;
    bool handedWorkOnMain = false;
    ScriptedAction action([&](const Array& input, Dictionary*) {
        workerOnMain = Foundation::RunLoop::isMainThread();
        // Would never return if the main thread did not run its loop during the run.
        Foundation::performOnMainThread(
            [&] { handedWorkOnMain = Foundation::RunLoop::isMainThread(); }, true);
        return input;
    });
    Automator::AMRunResult result = action.runOnWorkerThread(Array{Value("in")});
    EXPECT_FALSE(result.failed());
    EXPECT_EQ(result.output, (Array{Value("in")}));
    EXPECT_FALSE(workerOnMain);
    EXPECT_TRUE(handedWorkOnMain);
}

TEST(ActionRun, ErrorDictionaryFailsTheRun) {
    ScriptedAction action([](const Array&, Dictionary* error) {
        *error = Automator::AMMakeError("no recording was saved", 3);
        return Array{};
    });
    Automator::AMRunResult result = action.runOnWorkerThread({});
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(Automator::AMErrorText(result.error), "no recording was saved (3)");
}

TEST(ActionRun, ThrowingActionFailsInsteadOfEndingTheProcess) {
    ScriptedAction action(
        [](const Array&, Dictionary*) -> Array { throw std::runtime_error("broken"); });
    Automator::AMRunResult result = action.runOnWorkerThread({});
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(Automator::AMErrorText(result.error), "the action failed: broken (-1)");
    EXPECT_TRUE(result.output.empty());
}

struct ErrorTextCase {
    const char* name;
    Dictionary error;
    std::string text;
};

class ErrorText : public testing::TestWithParam<ErrorTextCase> {};

TEST_P(ErrorText, OneLineForTheUser) {
    EXPECT_EQ(Automator::AMErrorText(GetParam().error), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorText,
    testing::Values(
        ErrorTextCase{
            "MessageAndNumber",
            {{Automator::kAMErrorMessageKey, "not running"}, {Automator::kAMErrorNumberKey, -600}},
            "not running (-600)"},
        ErrorTextCase{"MessageAlone", {{Automator::kAMErrorMessageKey, "gone"}}, "gone"},
        ErrorTextCase{"NoMessage", {{"Other", 1}}, Value(Dictionary{{"Other", 1}}).description()}),
    caseName<ErrorTextCase>);

struct FromTextCase {
    const char* name;
    Value defaultValue; // null: the key has no default
    std::string text;
    std::optional<Value> value;
};

class ParameterFromText : public testing::TestWithParam<FromTextCase> {};

TEST_P(ParameterFromText, TypedAfterTheDefault) {
    const FromTextCase& c = GetParam();
    auto value =
        Automator::AMParameterFromText(c.defaultValue.isNull() ? nullptr : &c.defaultValue, c.text);
    ASSERT_EQ(value.has_value(), c.value.has_value());
    if (value) {
        EXPECT_EQ(value->type(), c.value->type());
        EXPECT_EQ(*value, *c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterFromText,
    testing::Values(FromTextCase{"NoDefaultIsString", Value(), "5", Value("5")},
                    FromTextCase{"StringKeepsText", Value("~"), "My \"Music\"",
                                 Value("My \"Music\"")},
                    FromTextCase{"RealFromInteger", Value(3600.0), "5", Value(5.0)},
                    FromTextCase{"RealFromFraction", Value(3600.0), "2.5", Value(2.5)},
                    FromTextCase{"RealRefusesText", Value(3600.0), "5s", std::nullopt},
                    FromTextCase{"RealRefusesEmpty", Value(3600.0), "", std::nullopt},
                    FromTextCase{"RealRefusesInfinity", Value(1.0), "inf", std::nullopt},
                    FromTextCase{"Integer", Value(1), "-3", Value(-3)},
                    FromTextCase{"IntegerTakesFraction", Value(1), "2.5", Value(2.5)},
                    FromTextCase{"BooleanYes", Value(false), "yes", Value(true)},
                    FromTextCase{"BooleanZero", Value(true), "0", Value(false)},
                    FromTextCase{"BooleanRefusesOther", Value(true), "maybe", std::nullopt}),
    caseName<FromTextCase>);

struct ToTextCase {
    const char* name;
    Value value;
    std::string text;
};

class ParameterText : public testing::TestWithParam<ToTextCase> {};

TEST_P(ParameterText, OneLine) {
    EXPECT_EQ(Automator::AMParameterText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParameterText,
                         testing::Values(ToTextCase{"StringAsItStands", Value("/home/a b/x.mp3"),
                                                    "/home/a b/x.mp3"},
                                         ToTextCase{"WholeReal", Value(3600.0), "3600"},
                                         ToTextCase{"FractionReal", Value(2.5), "2.5"},
                                         ToTextCase{"Integer", Value(-4), "-4"},
                                         ToTextCase{"Boolean", Value(true), "true"}),
                         caseName<ToTextCase>);

} // namespace
