#include "AppleScript/CompiledScripts.h"

#include "AppleScript/ScriptErrors.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using D = NSAppleEventDescriptor;

D list(std::initializer_list<D> items) {
    D l = D::listDescriptor();
    for (const D& item : items) {
        l.insertDescriptor(item, 0);
    }
    return l;
}

// A script whose "echo" answers its arguments and whose "boom" fails with its own error.
class CompiledScriptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppleScriptHost::setMode(AppleScriptHost::Mode::Ready);
        AppleScriptRegistry::registerHandler("testscripts", "echo",
                                             [this](const D& args, Foundation::Dictionary*) {
                                                 ++calls;
                                                 return std::optional<D>(args);
                                             });
        AppleScriptRegistry::registerHandler(
            "testscripts", "boom", [](const D&, Foundation::Dictionary* errorInfo) {
                return AppleScriptFail(errorInfo, -2700, "boom failed");
            });
        ScriptErrorInfo errors;
        script = NSAppleScript::compiledScriptNamed("testscripts", errors.get());
        ASSERT_NE(script, nullptr);
    }
    void TearDown() override {
        AppleScriptHost::setMode(AppleScriptHost::Mode::Ready);
        AppleScriptRegistry::unregisterScript("testscripts");
    }
    std::unique_ptr<NSAppleScript> script;
    int calls = 0;
};

TEST(AppleEventDescriptorTest, AccessorsCoerceLikeTheScriptSystem) {
    EXPECT_EQ(D::descriptorWithString("12").int32Value(), 12);
    EXPECT_EQ(D::descriptorWithInt32(7).stringValue(), "7");
    EXPECT_EQ(D::descriptorWithDouble(2.9).int32Value(), 2);
    EXPECT_EQ(D::descriptorWithDouble(1e12).int32Value(), 0); // does not fit
    EXPECT_TRUE(D::descriptorWithBoolean(true).booleanValue());
    EXPECT_TRUE(D::descriptorWithString("true").booleanValue());
    EXPECT_FALSE(D::nullDescriptor().stringValue().has_value());
    EXPECT_EQ(D::nullDescriptor().numberOfItems(), 0u);
}

TEST(AppleEventDescriptorTest, ListsAreOneBasedAndRecordsKeyedByCode) {
    D l = list({D::descriptorWithString("a"), D::descriptorWithInt32(2)});
    l.insertDescriptor(D::descriptorWithString("first"), 1);
    ASSERT_EQ(l.numberOfItems(), 3u);
    EXPECT_EQ(l.descriptorAtIndex(1)->stringValue(), "first");
    EXPECT_EQ(l.descriptorAtIndex(3)->int32Value(), 2);
    EXPECT_FALSE(l.descriptorAtIndex(0).has_value());
    EXPECT_FALSE(l.descriptorAtIndex(4).has_value());

    D record = D::recordDescriptor();
    record.setDescriptor(D::descriptorWithString("Mac Audio Output"), FourCharCodeOf("dnam"));
    record.setDescriptor(D::descriptorWithString("x"), FourCharCodeOf("duid"));
    record.setDescriptor(D::descriptorWithString("y"), FourCharCodeOf("duid"));
    EXPECT_EQ(record.numberOfItems(), 2u);
    EXPECT_EQ(record.descriptorForKeyword(FourCharCodeOf("duid"))->stringValue(), "y");
    EXPECT_FALSE(record.descriptorForKeyword(FourCharCodeOf("none")).has_value());
}

TEST_F(CompiledScriptsTest, HandlerGetsItsPositionalArgumentsAndAnswers) {
    D args = list({D::descriptorWithString("library"), D::descriptorWithInt32(6)});
    ScriptErrorInfo errors;
    std::optional<D> result = script->callHandler("echo", args, errors.get());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, args);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CompiledScriptsTest, EmptyArgumentListStillReachesTheHandler) {
    std::optional<D> result = script->callHandler("echo", D::listDescriptor(), nullptr);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->descriptorType(), typeAEList);
    EXPECT_EQ(result->numberOfItems(), 0u);
}

TEST_F(CompiledScriptsTest, UnknownHandlerFailsAndTheScriptStaysUsable) {
    ScriptErrorInfo errors;
    EXPECT_FALSE(script->callHandler("nosuchhandler", D::listDescriptor(), errors.get()));
    EXPECT_EQ(errors.status(), errAEEventNotHandled);
    EXPECT_TRUE(script->callHandler("echo", D::listDescriptor(), nullptr).has_value());
}

TEST_F(CompiledScriptsTest, HandlerErrorComesBackAsItsDictionary) {
    ScriptErrorInfo errors;
    EXPECT_FALSE(script->callHandler("boom", D::listDescriptor(), errors.get()));
    EXPECT_EQ(errors.status(), -2700);
    EXPECT_EQ(*errors.message(), "boom failed");
}

TEST_F(CompiledScriptsTest, EventToAnotherProcessOrOfAnotherKindIsRefused) {
    D args = D::listDescriptor();
    struct Case {
        D event;
        OSStatus expected;
    } cases[] = {
        {D::appleEvent(kASAppleScriptSuite, kASSubroutineEvent, getpid() + 1, -1, 0), procNotFound},
        {D::appleEvent(FourCharCodeOf("aevt"), FourCharCodeOf("quit"), getpid(), -1, 0),
         errAEEventNotHandled},
        {D::appleEvent(kASAppleScriptSuite, kASSubroutineEvent, getpid(), -1, 0),
         errAECoercionFail}, // no handler name, no argument list
    };
    for (Case& c : cases) {
        c.event.setParamDescriptor(args, keyDirectObject);
        ScriptErrorInfo errors;
        EXPECT_FALSE(script->executeAppleEvent(c.event, errors.get()));
        EXPECT_EQ(errors.status(), c.expected);
    }
    EXPECT_EQ(calls, 0);
}

struct HostCase {
    const char* name;
    AppleScriptHost::Mode mode;
    OSStatus expected;
};

class ScriptHostModeTest : public CompiledScriptsTest,
                           public ::testing::WithParamInterface<HostCase> {};

TEST_P(ScriptHostModeTest, CallsFailWithTheHostsErrorAndNeverReachTheHandler) {
    AppleScriptHost::setMode(GetParam().mode);
    ScriptErrorInfo errors;
    EXPECT_FALSE(script->callHandler("echo", D::listDescriptor(), errors.get()));
    EXPECT_EQ(errors.status(), GetParam().expected);
    EXPECT_EQ(calls, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ScriptHostModeTest,
    ::testing::Values(HostCase{"Failing", AppleScriptHost::Mode::Failing, errOSAScriptError},
                      HostCase{"Stalled", AppleScriptHost::Mode::Stalled, errAETimeout},
                      HostCase{"NotReady", AppleScriptHost::Mode::NotReady, errOSASystemError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompiledScriptLoadTest, MissingScriptIsNoErrorButAHostNotReadyIs) {
    ScriptErrorInfo errors;
    EXPECT_EQ(NSAppleScript::compiledScriptNamed("nosuchscript", errors.get()), nullptr);
    EXPECT_TRUE(errors.empty());
    AppleScriptRegistry::registerHandler("loadscripts", "x", [](const D&, Foundation::Dictionary*) {
        return std::optional<D>(D());
    });
    AppleScriptHost::setMode(AppleScriptHost::Mode::NotReady);
    EXPECT_EQ(NSAppleScript::compiledScriptNamed("loadscripts", errors.get()), nullptr);
    EXPECT_EQ(errors.status(), errOSASystemError);
    AppleScriptHost::setMode(AppleScriptHost::Mode::Ready);
    EXPECT_NE(NSAppleScript::compiledScriptNamed("loadscripts", errors.get()), nullptr);
    AppleScriptRegistry::unregisterScript("loadscripts");
}

} // namespace
