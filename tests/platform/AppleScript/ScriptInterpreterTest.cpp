#include "AppleScript/ScriptInterpreter.h"
#include "AppleScript/ScriptLexer.h"
#include "RecordAction/RecordActionScripts.h"
#include "tests/support/FakeSonarelPro.h"

#include <gtest/gtest.h>

namespace {

using D = NSAppleEventDescriptor;

class ScriptInterpreterTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.devices = {{"USB Microphone", "usb-mic"}, {"Line In", "line\"in\\2"}};
        env.targets["Sonarel Pro"] = &app;
    }
    ScriptOutcome run(const std::string& source) {
        ScriptVocabularies vocabularies;
        ScriptOutcome outcome = ScriptRunSource(source, env, &vocabularies);
        // As the script command line shows it: nothing for no value.
        bool shows = outcome.ok() && outcome.result.descriptorType() != typeNull;
        shown = shows ? ScriptDisplayText(outcome.result, vocabularies) : "";
        return outcome;
    }
    fake::SonarelPro app;
    fake::Environment env;
    std::string shown;
};

// The recording action's start script: the source is chosen by its unique id, the first one
// when none matches, and the save location reaches the application as it was.
struct StartCase {
    const char* name;
    const char* uid;
    const char* format;
    const char* location;
    const char* chosenUid;
    FourCharCode format4cc;
};

class ActionStartScriptTest : public ScriptInterpreterTest,
                              public ::testing::WithParamInterface<StartCase> {};

TEST_P(ActionStartScriptTest, SetsSourceAndFormatAndStartsWithTheLocation) {
    const StartCase& c = GetParam();
    ScriptOutcome outcome = run(RAStartScriptSource(c.uid, c.format, c.location).value());
    ASSERT_TRUE(outcome.ok()) << outcome.error->message;
    EXPECT_EQ(app.currentSource.descriptorForKeyword(fake::kUniqueID)->stringValue(), c.chosenUid);
    EXPECT_EQ(app.format, c.format4cc);
    ASSERT_EQ(app.started.size(), 1u);
    EXPECT_EQ(app.started[0], c.location);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ActionStartScriptTest,
    ::testing::Values(StartCase{"DeviceByUniqueID", "usb-mic", "MP3", "~/Music", "usb-mic",
                                FourCharCodeOf("mp3 ")},
                      StartCase{"SystemAudio", "Mac Audio Output", "AIFF", "~", "Mac Audio Output",
                                FourCharCodeOf("aiff")},
                      StartCase{"NoneMatchesGivesFirst", "gone-device", "AACB", "/tmp",
                                "Mac Audio Output", FourCharCodeOf("aacb")},
                      StartCase{"UidWithQuoteAndBackslash", "line\"in\\2", "MOV", "/tmp/x",
                                "line\"in\\2", FourCharCodeOf("mov ")},
                      StartCase{"LocationWithQuoteAndBackslash", "usb-mic", "AAC",
                                "/home/u/My \"Best\" Takes\\2006", "usb-mic",
                                FourCharCodeOf("aac ")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptInterpreterTest, ActionStopAndSavedPathScripts) {
    ASSERT_TRUE(run("tell application \"Sonarel Pro\" to stop recording").ok());
    EXPECT_EQ(app.stops, 1);

    ScriptOutcome none = run("tell application \"Sonarel Pro\" to return saved path");
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.result.descriptorType(), typeNull); // empty history: no value, no error

    app.savedPath = "/home/u/Music/Sonarel Pro Recording.aiff";
    ASSERT_TRUE(run("tell application \"Sonarel Pro\"\nreturn saved path\nend tell").ok());
    EXPECT_EQ(shown, app.savedPath);
}

// Statements and what the script command line shows for their result.
struct StatementCase {
    const char* name;
    const char* source;
    const char* shown;
};

class StatementTest : public ScriptInterpreterTest,
                      public ::testing::WithParamInterface<StatementCase> {};

TEST_P(StatementTest, ResultIsShown) {
    ScriptOutcome outcome = run(GetParam().source);
    ASSERT_TRUE(outcome.ok()) << outcome.error->message;
    EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatementTest,
    ::testing::Values(
        StatementCase{"Sources", "tell application \"Sonarel Pro\" to get available sources",
                      "{name:Mac Audio Output, unique id:Mac Audio Output}, {name:USB Microphone, "
                      "unique id:usb-mic}, {name:Line In, unique id:line\"in\\2}"},
        StatementCase{"FieldOfItem",
                      "tell application \"Sonarel Pro\" to return name of item 2 of available "
                      "sources",
                      "USB Microphone"},
        StatementCase{"LastItem", "return item -1 of {1, 2, 3}", "3"},
        StatementCase{"TermsIgnoreCase",
                      "TELL application \"Sonarel Pro\" to get Unique ID of Current Source",
                      "Mac Audio Output"},
        StatementCase{"FormatReadsBackAsMpeg4",
                      "tell application \"Sonarel Pro\"\nset current format to aacb\nget current "
                      "format\nend tell",
                      "MPEG4"},
        StatementCase{"EnumeratorOfState", "tell application \"Sonarel Pro\" to get state", "idle"},
        StatementCase{"IfElse", "if 1 is 2 then\nreturn \"yes\"\nelse\nreturn \"no\"\nend if",
                      "no"},
        StatementCase{"ElseIf",
                      "set x to 3\nif x = 1 then\nreturn \"one\"\nelse if x is 3 then\nreturn "
                      "\"three\"\nelse\nreturn \"other\"\nend if",
                      "three"},
        StatementCase{"OneLineIf", "set x to \"a\"\nif x is not \"b\" then set x to \"c\"\nx", "c"},
        StatementCase{"NotEqualSign", "return 2 \xE2\x89\xA0 2.0", "false"},
        StatementCase{"RepeatKeepsLast",
                      "repeat with n in {4, 5, 6}\nset last to n\nend "
                      "repeat\nreturn last",
                      "6"},
        StatementCase{"NestedListsKeepBraces", "{1, {\"a\", true}, -2.5}", "1, {a, true}, -2.5"},
        StatementCase{"EscapesAndComments",
                      "-- a comment\n(* a (* nested *) block *)\nreturn \"tab\\there \\\"q\\\" "
                      "back\\\\slash\" # trailing",
                      "tab\there \"q\" back\\slash"},
        StatementCase{"ContinuationJoinsLines", "return item 1 of \xC2\xAC\n {7, 8}", "7"},
        StatementCase{"ResultOfLastStatement", "set x to 5", "5"},
        StatementCase{"NoValue", "return", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Errors: number, words of the message and, for syntax errors, the line.
struct ErrorCase {
    const char* name;
    const char* source;
    OSStatus number;
    const char* message;
    int line;
};

class ScriptErrorTest : public ScriptInterpreterTest,
                        public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ScriptErrorTest, ReportsNumberAndMessage) {
    const ErrorCase& c = GetParam();
    ScriptOutcome outcome = run(c.source);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error->number, c.number);
    EXPECT_NE(outcome.error->message.find(c.message), std::string::npos) << outcome.error->message;
    EXPECT_EQ(outcome.error->line, c.line);
    EXPECT_TRUE(app.started.empty()); // nothing after the error ran
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptErrorTest,
    ::testing::Values(
        ErrorCase{"UnknownTermIsSyntax",
                  "tell application \"Sonarel Pro\"\nget avalable sources\nstart recording "
                  "\"x\"\nend tell",
                  errOSASyntaxError, "identifier \"sources\" (line 2)", 2},
        ErrorCase{"TermOutsideTell", "start recording \"x\"", errOSASyntaxError,
                  "found identifier \"recording\"", 1},
        ErrorCase{"UnterminatedString", "set x to 1\nreturn \"abc", errOSASyntaxError, "(line 2)",
                  2},
        ErrorCase{"UnknownEscape", "return \"a\\qb\"", errOSASyntaxError, "escape", 1},
        ErrorCase{"MissingEndRepeat", "repeat with x in {1}\nset y to x\n", errOSASyntaxError,
                  "Expected \"end\" but found end of script", 3},
        ErrorCase{"EndWithoutBlock", "end tell", errOSASyntaxError, "end of script", 1},
        ErrorCase{"SetWithoutTo", "set x 3", errOSASyntaxError, "Expected \"to\"", 1},
        ErrorCase{"StrayCharacter", "return 1 ; 2", errOSASyntaxError, "Unknown token", 1},
        ErrorCase{"CommandIsNotSettable",
                  "tell application \"Sonarel Pro\" to set stop recording to 1", errOSASyntaxError,
                  "a variable or a property", 1},
        ErrorCase{"TooDeep",
                  "return ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
                  "((((((((1))))))))))))))))))))))))))))))))))))))))))))))))))))))))))))"
                  ")))))))))",
                  errOSASyntaxError, "nested", 1},
        ErrorCase{"UndefinedVariable", "return frobnicate", errOSAUndefinedVariable,
                  "The variable frobnicate is not defined.", 0},
        ErrorCase{"NoValueInVariable",
                  "tell application \"Sonarel Pro\" to set p to saved path\nreturn p",
                  errOSAUndefinedVariable, "p is not defined", 0},
        ErrorCase{"ItemOutOfRange", "return item 4 of {1, \"b\", 3}", errAENoSuchObject,
                  "Can't get item 4 of {1, \"b\", 3}.", 0},
        ErrorCase{"FieldNotInRecord", "tell application \"Sonarel Pro\" to get unique id of {1}",
                  errAENoSuchObject, "Can't get unique id of {1}.", 0},
        ErrorCase{"PropertyTheAppLacks", "tell application \"Sonarel Pro\" to get name",
                  errAENoSuchObject, "Sonarel Pro got an error: Can't get name", 0},
        ErrorCase{"CommandNotUnderstood", "tell application \"Sonarel Pro\" to show controller",
                  errAEEventNotHandled, "doesn't understand the \"show controller\" message", 0},
        ErrorCase{"ApplicationNotRunning", "tell application \"Nothing Here\" to get state",
                  procNotFound, "isn't running", 0},
        ErrorCase{"ConditionNotBoolean", "if \"yes\" then return 1", errAECoercionFail,
                  "Can't make \"yes\" into type boolean.", 0},
        ErrorCase{"RepeatOverText", "repeat with c in \"abc\"\nend repeat", errAECoercionFail,
                  "into type list", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptLexerTest, RefusesAnOverlongScript) {
    fake::Environment env;
    ScriptOutcome outcome = ScriptRunSource(std::string(kMaxScriptLength + 1, ' '), env);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error->number, errOSASyntaxError);
}

} // namespace
