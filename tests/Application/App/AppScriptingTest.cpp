// The scripting interface: commands in every state, the sources, the format mapping onto the
// default session, the saved path, and the vocabulary file the scripts are read with.
#include "AppFixture.h"

#include "AppleScript/ScriptErrors.h"
#include "AudioInputTool/AudioInputUtils.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"
#include "Application/MainWindow/SRMainController.h"
#include "Application/SRHistoryController.h"
#include "Recording/SRRecControllerNotifications.h"
#include "Application/App/SRScriptVocabularyFile.h"
#include "SessionModel/SRSession.h"
#include "Utils/SRHistoryKeys.h"
#include "Utils/SRUtils.h"
#include "Application/Views/SRMainWindow.h"

#include <cctype>
#include <fstream>

namespace {

using Desc = NSAppleEventDescriptor;

constexpr AEEventClass kSuite = FourCharCodeOf("SRpr");

FourCharCode code(const char* text) {
    FourCharCode value = 0;
    for (int i = 0; i < 4 && text[i] != '\0'; ++i) {
        value = (value << 8) | static_cast<unsigned char>(text[i]);
    }
    return value;
}

Desc sourceRecord(const std::string& name, const std::string& uid) {
    auto record = Desc::recordDescriptor();
    record.setDescriptor(Desc::descriptorWithString(name), code("dnam"));
    record.setDescriptor(Desc::descriptorWithString(uid), code("duid"));
    return record;
}

std::string field(const Desc& record, const char* key) {
    auto value = record.descriptorForKeyword(code(key));
    return value ? value->stringValue().value_or("") : "(none)";
}

class ScriptingTest : public AppFixture {
protected:
    ScriptingTest() {
        start();
        app->awakeFromNib();
        app->finishLaunching();
    }
    ScriptReply command(const char* id, std::optional<Desc> direct = std::nullopt) {
        return app->scriptTarget().handleCommand(kSuite, code(id), direct);
    }
    std::shared_ptr<SRSession> defaultSession() { return SRSession::defaultSession(defaults); }
    // Puts the recording controller into the state, as the controller window would.
    void enter(SRRecState state) {
        auto& center = Foundation::NotificationCenter::defaultCenter();
        if (state == krec || state == kpas) {
            center.post(kSR_Record);
        }
        if (state == kpas) {
            center.post(kSR_Pause);
        }
        if (state == kpen) {
            auto session = std::make_shared<SRSession>();
            double now = Foundation::RunLoop::main().now().timeIntervalSinceReferenceDate();
            session->setStartDate(Foundation::Date(now + 3600));
            session->setEndDate(Foundation::Date(now + 7200));
            app->recController()->recordWithSession(session, false);
        }
        ASSERT_EQ(app->currentState(), state);
        posted.clear();
        notifications.clear();
    }
};

// ---- commands by state ----

struct CommandCase {
    const char* name;
    SRRecState state;
    const char* command;
    const char* posts; // nullptr: nothing
    bool fails;        // answered with an error: the command cannot do what it says now
};

class ScriptCommandTest : public ScriptingTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(ScriptCommandTest, PostsOnlyInItsState) {
    const auto& c = GetParam();
    enter(c.state);
    ScriptReply reply = command(c.command, Desc::descriptorWithString("/tmp/take"));
    EXPECT_EQ(reply.ok(), !c.fails) << reply.message;
    EXPECT_FALSE(reply.result);
    std::vector<std::string> expected;
    if (c.posts) {
        expected.push_back(c.posts);
    }
    EXPECT_EQ(postedOf({kSR_Record, kSR_Stop, kSR_Pause}), expected);
}

INSTANTIATE_TEST_SUITE_P(
    States, ScriptCommandTest,
    testing::Values(CommandCase{"StartWhileIdle", kidl, "strt", kSR_Record, false},
                    CommandCase{"StartWhilePending", kpen, "strt", nullptr, false},
                    CommandCase{"StartWhileRecording", krec, "strt", nullptr, false},
                    CommandCase{"StartWhilePaused", kpas, "strt", nullptr, false},
                    CommandCase{"StopWhileIdle", kidl, "stop", nullptr, true},
                    CommandCase{"StopWhilePending", kpen, "stop", nullptr, true},
                    CommandCase{"StopWhileRecording", krec, "stop", kSR_Stop, false},
                    CommandCase{"StopWhilePaused", kpas, "stop", kSR_Stop, false},
                    CommandCase{"PauseWhileIdle", kidl, "paus", nullptr, true},
                    CommandCase{"PauseWhilePending", kpen, "paus", nullptr, true},
                    CommandCase{"PauseWhileRecording", krec, "paus", kSR_Pause, false},
                    CommandCase{"PauseWhilePaused", kpas, "paus", kSR_Pause, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ParameterCase {
    const char* name;
    std::optional<Desc> direct;
    Foundation::Dictionary expected;
};

class RecordParametersTest : public ScriptingTest,
                             public testing::WithParamInterface<ParameterCase> {};

TEST_P(RecordParametersTest, ReachTheControllerAsTheNotificationsObject) {
    posted.clear();
    notifications.clear();
    command("strt", GetParam().direct);
    auto it = std::find_if(notifications.begin(), notifications.end(),
                           [](const auto& n) { return n.name == kSR_Record; });
    ASSERT_NE(it, notifications.end());
    ASSERT_NE(it->value().dictionary(), nullptr);
    EXPECT_EQ(*it->value().dictionary(), GetParam().expected);
    EXPECT_EQ(app->recController()->currentState(), krec);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, RecordParametersTest,
    testing::Values(ParameterCase{"Folder",
                                  Desc::descriptorWithString("/home/u/Music"),
                                  {{kSRRecordingStartedBy, "AppleScript"},
                                   {kSRRecordFilePath, "/home/u/Music"}}},
                    ParameterCase{"QuoteAndBackslash",
                                  Desc::descriptorWithString("/tmp/a \"b\" \\c.mp3"),
                                  {{kSRRecordingStartedBy, "AppleScript"},
                                   {kSRRecordFilePath, "/tmp/a \"b\" \\c.mp3"}}},
                    ParameterCase{
                        "NoLocation", std::nullopt, {{kSRRecordingStartedBy, "AppleScript"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptingTest, ShowAndHideControllerReachTheControllerWindow) {
    struct Window : SRControllerWindow {
        void showTimedRecordingButton() override {}
        void showNormalRecordingButton() override {}
        void showController() override { calls.push_back("show"); }
        void hideController() override { calls.push_back("hide"); }
        std::vector<std::string> calls;
    } window;
    EXPECT_TRUE(command("shwc").ok()); // the real controller window
    app->setMainController(&window);
    enter(krec);
    command("hidc");
    command("shwc");
    EXPECT_EQ(window.calls, (std::vector<std::string>{"hide", "show"}));
}

TEST_F(ScriptingTest, HideAndShowControllerChangeWhatTheUserSees) {
    auto& window = app->mainWindowController()->window();
    command("hidc");
    EXPECT_FALSE(window.isVisible());
    command("shwc");
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ScriptingTest, UnknownCommandsAndPropertiesAreErrors) {
    EXPECT_EQ(command("xxxx").error, errAEEventNotHandled);
    EXPECT_EQ(app->scriptTarget().handleCommand(code("core"), code("strt"), std::nullopt).error,
              errAEEventNotHandled);
    EXPECT_EQ(app->scriptTarget().getProperty(code("zzzz")).error, errAENoSuchObject);
    EXPECT_EQ(app->scriptTarget().setProperty(code("svpt"), Desc::descriptorWithString("x")).error,
              errAEEventNotHandled);
    EXPECT_EQ(
        app->scriptTarget().setProperty(code("cfmt"), Desc::descriptorWithString("MP3")).error,
        errAEWrongDataType);
    EXPECT_EQ(
        app->scriptTarget().setProperty(code("csrc"), Desc::descriptorWithString("Mic")).error,
        errAEWrongDataType);
}

// ---- sources ----

TEST_F(ScriptingTest, SourcesStartWithTheSystemAudioThenTheDevicesInOrder) {
    Desc list = app->scriptTarget().getAvailableSources();
    ASSERT_GE(list.numberOfItems(), 2u); // the fake devices have at least one input
    auto first = *list.descriptorAtIndex(1);
    EXPECT_EQ(field(first, "dnam"), "Mac Audio Output");
    EXPECT_EQ(field(first, "duid"), "Mac Audio Output");
    std::vector<std::string> names, uids;
    UInt32 n = 0;
    ASSERT_EQ(AI_GetListOfInputDevices(&names, &uids, &n), 0);
    ASSERT_EQ(list.numberOfItems(), uids.size() + 1);
    for (std::size_t i = 0; i < uids.size(); ++i) {
        auto record = *list.descriptorAtIndex(i + 2);
        EXPECT_EQ(field(record, "dnam"), names[i]);
        EXPECT_EQ(field(record, "duid"), uids[i]);
    }
}

TEST_F(ScriptingTest, SystemAudioSourceKeepsTheDeviceAndReadsBack) {
    auto before = defaultSession();
    ASSERT_TRUE(before);
    app->scriptTarget().setCurrentSource(sourceRecord("Mac Audio Output", "Mac Audio Output"));
    auto after = defaultSession();
    EXPECT_TRUE(after->recFromMacAudio());
    EXPECT_FALSE(after->recFromMicAudio());
    EXPECT_EQ(after->inputDeviceUID(), before->inputDeviceUID());
    EXPECT_EQ(after->inputDeviceName(), before->inputDeviceName());
    auto source = app->scriptTarget().getCurrentSource();
    ASSERT_TRUE(source);
    EXPECT_EQ(field(*source, "duid"), "Mac Audio Output");
    EXPECT_EQ(postedOf({kSRDefaultAudioSettingsChangedName}).size(), 0u);
}

TEST_F(ScriptingTest, DeviceSourceIsStoredAndReadBackWithItsName) {
    std::vector<std::string> names, uids;
    UInt32 n = 0;
    ASSERT_EQ(AI_GetListOfInputDevices(&names, &uids, &n), 0);
    ASSERT_FALSE(uids.empty());
    app->scriptTarget().setCurrentSource(sourceRecord(names[0], uids[0]));
    auto session = defaultSession();
    EXPECT_TRUE(session->recFromMicAudio());
    EXPECT_FALSE(session->recFromMacAudio());
    EXPECT_EQ(session->inputDeviceUID(), uids[0]);
    // Written to disk: a fresh reader of the file sees the choice.
    Foundation::UserDefaults reread("sonarel-app-test");
    EXPECT_EQ(SRSession::defaultSession(reread)->inputDeviceUID(), uids[0]);
    auto source = app->scriptTarget().getCurrentSource();
    ASSERT_TRUE(source);
    EXPECT_EQ(field(*source, "dnam"), names[0]);
    EXPECT_EQ(field(*source, "duid"), uids[0]);
}

TEST_F(ScriptingTest, UnknownDeviceSourceHasNoValueAndSourceIsFixedWhileRecording) {
    app->scriptTarget().setCurrentSource(sourceRecord("Gone", "no.such.device"));
    EXPECT_FALSE(app->scriptTarget().getCurrentSource());
    auto stored = defaults.dataForKey("DefaultSession");
    enter(krec);
    app->scriptTarget().setCurrentSource(sourceRecord("Mac Audio Output", "Mac Audio Output"));
    EXPECT_EQ(defaults.dataForKey("DefaultSession"), stored);
}

// ---- formats ----

struct FormatCase {
    const char* name;
    const char* set;
    const char* fileFormat; // nullptr: unchanged
    FourCharCode compression;
    bool bookmarkable;
    const char* readBack;
};

class ScriptFormatTest : public ScriptingTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(ScriptFormatTest, ChangesTheDefaultSessionAndAnnouncesIt) {
    const auto& c = GetParam();
    auto before = defaultSession();
    posted.clear();
    ASSERT_TRUE(app->scriptTarget()
                    .setProperty(code("cfmt"), Desc::descriptorWithEnumCode(code(c.set)))
                    .ok());
    auto after = defaultSession();
    ASSERT_TRUE(after);
    EXPECT_EQ(count(kSRDefaultAudioSettingsChangedName), 1);
    AudioSettings settings;
    after->getAudioSettings(&settings);
    if (c.fileFormat == nullptr) {
        EXPECT_EQ(after->data(), before->data());
    } else {
        EXPECT_EQ(after->fileFormat(), std::string(c.fileFormat));
        EXPECT_EQ(settings.format, c.compression);
        EXPECT_EQ(after->bookmarkable(), c.bookmarkable);
        ASSERT_NE(after->audioSettingsForFormat(c.fileFormat), nullptr);
        AudioSettings fromAtoms;
        SRUtils::getSettings(&fromAtoms, nullptr, after->audioSettingsForFormat(c.fileFormat));
        EXPECT_EQ(fromAtoms.format, c.compression);
    }
    ScriptReply read = app->scriptTarget().getProperty(code("cfmt"));
    ASSERT_TRUE(read.result);
    EXPECT_EQ(read.result->enumCodeValue(), code(c.readBack));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ScriptFormatTest,
    testing::Values(FormatCase{"AIFF", "aiff", "aiff", code("ima4"), false, "aiff"},
                    FormatCase{"MOV", "mov ", "mov", code("mp4a"), false, "mov "},
                    FormatCase{"AAC", "aac ", "mpeg4", code("mp4a"), false, "mpg4"},
                    FormatCase{"AACBookmarkable", "aacb", "mpeg4", code("mp4a"), true, "mpg4"},
                    FormatCase{"MPEG4IsOnlyRead", "mpg4", nullptr, 0, false, "aiff"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptingTest, MP3SetsTheEncoderAndLeavesTheSoundSettingsAlone) {
    auto before = defaultSession();
    AudioSettings old;
    before->getAudioSettings(&old);
    app->scriptTarget().setCurrentFormat(code("mp3 "));
    auto after = defaultSession();
    AudioSettings settings;
    after->getAudioSettings(&settings);
    EXPECT_EQ(after->fileFormat(), std::string("mp3"));
    EXPECT_EQ(settings.bitRate, 128u);
    EXPECT_EQ(settings.encoderQuality, 5u);
    EXPECT_EQ(settings.encodingType, 0u);
    EXPECT_EQ(settings.format, 0u);
    EXPECT_EQ(settings.numChannels, old.numChannels);
    EXPECT_EQ(settings.sampleRate, old.sampleRate);
    for (const char* format : {"aiff", "mov", "mpeg4"}) {
        EXPECT_EQ(after->audioSettingsForFormat(format) != nullptr,
                  before->audioSettingsForFormat(format) != nullptr)
            << format;
    }
    EXPECT_EQ(app->scriptTarget().getProperty(code("cfmt")).result->enumCodeValue(), code("mp3 "));
}

// A code that names no format is an error for the script, and nothing changes.
TEST_F(ScriptingTest, AnUnknownFormatCodeIsRefusedAndChangesNothing) {
    auto before = defaultSession();
    posted.clear();
    const ScriptReply reply =
        app->scriptTarget().setProperty(code("cfmt"), Desc::descriptorWithEnumCode(code("zzzz")));
    EXPECT_EQ(reply.error, errAEWrongDataType);
    EXPECT_EQ(defaultSession()->data(), before->data());
    EXPECT_EQ(count(kSRDefaultAudioSettingsChangedName), 0);
}

TEST_F(ScriptingTest, FormatCanBeSetWhileRecording) {
    enter(krec);
    app->scriptTarget().setCurrentFormat(code("mov "));
    EXPECT_EQ(defaultSession()->fileFormat(), std::string("mov"));
    EXPECT_EQ(count(kSRDefaultAudioSettingsChangedName), 1);
}

// ---- saved path and the recording values ----

TEST_F(ScriptingTest, SavedPathIsTheNewestHistoryFile) {
    EXPECT_FALSE(app->scriptTarget().getProperty(code("svpt")).result);
    std::string path = home.path() + "/take.aiff";
    std::ofstream(path) << "x";
    ASSERT_TRUE(app->historyController()->addRecordingToHistory({{SR_File_Path, path}}));
    auto reply = app->scriptTarget().getProperty(code("svpt"));
    ASSERT_TRUE(reply.result);
    EXPECT_EQ(reply.result->stringValue(), path);
}

TEST_F(ScriptingTest, StateAndValuesComeFromTheRecordingController) {
    EXPECT_EQ(app->scriptTarget().getProperty(code("stat")).result->enumCodeValue(), kidl);
    EXPECT_EQ(app->scriptTarget().getProperty(code("amrc")).result->int32Value(), 0);
    enter(krec);
    EXPECT_EQ(app->scriptTarget().getProperty(code("stat")).result->enumCodeValue(), krec);
    for (const char* key : {"lflv", "rtlv", "prog", "tmrc", "amrc"}) {
        EXPECT_TRUE(app->scriptTarget().getProperty(code(key)).ok()) << key;
    }
}

// ---- the vocabulary file ----

struct TermCase {
    const char* kind;
    const char* term;
    const char* code;
};

class VocabularyTermTest : public testing::TestWithParam<TermCase> {};

TEST_P(VocabularyTermTest, ShippedFileMapsTheTermToItsCode) {
    std::string error;
    auto vocabulary = SRLoadScriptVocabulary(&error);
    ASSERT_TRUE(vocabulary) << error;
    const auto& c = GetParam();
    std::string kind = c.kind;
    if (kind == "property") {
        auto* p = vocabulary->propertyNamed(c.term);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->code, code(c.code));
    } else if (kind == "command") {
        auto* command = vocabulary->commandNamed(c.term);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->eventClass, kSuite);
        EXPECT_EQ(command->eventID, code(c.code));
    } else {
        auto* e = vocabulary->enumeratorNamed(c.term);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->code, code(c.code));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Terms, VocabularyTermTest,
    testing::Values(
        TermCase{"property", "available sources", "asrc"},
        TermCase{"property", "current source", "csrc"},
        TermCase{"property", "current format", "cfmt"}, TermCase{"property", "saved path", "svpt"},
        TermCase{"property", "state", "stat"}, TermCase{"property", "left level", "lflv"},
        TermCase{"property", "right level", "rtlv"}, TermCase{"property", "progress", "prog"},
        TermCase{"property", "time recorded", "tmrc"},
        TermCase{"property", "amount recorded", "amrc"}, TermCase{"property", "name", "dnam"},
        TermCase{"property", "unique id", "duid"}, TermCase{"command", "start recording", "strt"},
        TermCase{"command", "stop recording", "stop"},
        TermCase{"command", "pause recording", "paus"},
        TermCase{"command", "show controller", "shwc"},
        TermCase{"command", "hide controller", "hidc"}, TermCase{"enumerator", "AIFF", "aiff"},
        TermCase{"enumerator", "MP3", "mp3 "}, TermCase{"enumerator", "MOV", "mov "},
        TermCase{"enumerator", "AAC", "aac "}, TermCase{"enumerator", "AACB", "aacb"},
        TermCase{"enumerator", "MPEG4", "mpg4"}),
    [](const auto& info) {
        std::string name = std::string(info.param.kind) + "_" + info.param.term;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

struct BadFileCase {
    const char* name;
    std::string text;
    const char* error;
};

class VocabularyFileTest : public testing::TestWithParam<BadFileCase> {};

TEST_P(VocabularyFileTest, BadLinesAreRefusedWithTheirLine) {
    std::string error;
    EXPECT_FALSE(SRParseScriptVocabulary(GetParam().text, &error));
    EXPECT_EQ(error.rfind(GetParam().error, 0), 0u) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Refused, VocabularyFileTest,
    testing::Values(BadFileCase{"UnknownKind", "# c\nthing 'abcd' x\n", "line 2:"},
                    BadFileCase{"ShortCode", "property 'abc' x", "line 1:"},
                    BadFileCase{"UnquotedCode", "property abcd x", "line 1:"},
                    BadFileCase{"MissingTerm", "enumerator 'abcd'   ", "line 1:"},
                    BadFileCase{"CommandWithOneCode", "command 'SRpr' start", "line 1:"},
                    BadFileCase{"LongLine", "property 'abcd' " + std::string(300, 'x'), "line 1:"},
                    BadFileCase{"TooManyTerms",
                                [] {
                                    std::string text;
                                    for (int i = 0; i < 600; ++i) {
                                        text += "property 'abcd' x\n";
                                    }
                                    return text;
                                }(),
                                "line 513:"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VocabularyFile, TermsAreNormalisedAndCodesKeepTheirBlanks) {
    auto vocabulary =
        SRParseScriptVocabulary("property  'abcd'  Saved   PATH\r\nenumerator 'mp3 ' Mp3\n");
    ASSERT_TRUE(vocabulary);
    ASSERT_EQ(vocabulary->properties.size(), 1u);
    EXPECT_EQ(vocabulary->properties[0].term, "saved path");
    ASSERT_EQ(vocabulary->enumerators.size(), 1u);
    EXPECT_EQ(vocabulary->enumerators[0].term, "Mp3");
    EXPECT_EQ(vocabulary->enumerators[0].code, FourCharCodeOf("mp3 "));
}

} // namespace
