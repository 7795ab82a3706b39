// The recording action against a stand-in of the running application served on a script
// socket in this process: what it sends, what it hands on, and how it fails. The run loop
// and the action's waits follow a virtual clock, so an hour's recording passes at once.

#include "ServeMainLoop.h"
#include "tests/support/FakeSonarelPro.h"

#include "AppleScript/ScriptServer.h"
#include "AppleScript/ScriptValueText.h"
#include "Automator/AMActionError.h"
#include "Automator/AMActionRun.h"
#include "CoreAudio/FakeHAL.h"
#include "Foundation/Clock.h"
#include "Foundation/RunLoop.h"
#include "RecordAction/RecordAction.h"
#include "RecordAction/RecordActionScripts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

using Strings = std::vector<std::string>;
constexpr double kClockStart = 800000000.0;

// Two input devices (the second the default) and one output-only device.
void installHardware() {
    CoreAudio::FakeHardware hardware;
    CoreAudio::FakeDevice mic;
    mic.uid = "usb.mic";
    mic.name = "USB Mic";
    mic.inputChannels = 2;
    CoreAudio::FakeDevice line;
    line.uid = "line.in";
    line.name = "Line In";
    line.inputChannels = 2;
    CoreAudio::FakeDevice speakers;
    speakers.uid = "speakers";
    speakers.name = "Speakers";
    speakers.outputChannels = 2;
    hardware.devices = {mic, line, speakers};
    hardware.defaultInputUID = "line.in";
    CoreAudio::FakeHALInstall(hardware);
}

class RecordActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fake::makeScriptFolder();
        ASSERT_FALSE(folder_.empty());
        installHardware();
        clock_ = std::make_shared<Foundation::VirtualClock>(kClockStart);
        previousClock_ = Foundation::setProcessClock(clock_);

        app_.devices = {{"USB Mic", "usb.mic"}, {"Line In", "line.in"}};
        // By default the application saves a new file when it is stopped.
        app_.onStop = [this] { app_.savedPath = newFile_; };
        action_.useDefaultParameters();
        action_.setPause([this](double seconds) { clock_->advance(seconds); });
        action_.setCreationDateReader([this](const std::string& path) {
            auto it = created_.find(path);
            return it == created_.end() ? std::nullopt
                                        : std::optional<Foundation::Date>(it->second);
        });
        created_[newFile_] = Foundation::Date(kClockStart);
        created_[oldFile_] = Foundation::Date(kClockStart - 100.0);
    }

    void TearDown() override {
        server_.reset();
        Foundation::setProcessClock(previousClock_);
        std::filesystem::remove_all(folder_);
    }

    void serve() {
        ScriptError error;
        server_ = ScriptServer::start(kRAApplicationName, app_, &error);
        ASSERT_TRUE(server_) << error.message;
    }

    // Runs the action as a host does, its main thread in the given run-loop mode.
    Automator::AMRunResult run(Foundation::RunLoopMode mode = Foundation::RunLoopMode::Default) {
        action_.awakeFromNib();
        if (mode == Foundation::RunLoopMode::Default) {
            return Automator::AMRunAction(action_, {});
        }
        Automator::AMRunResult result;
        serveMainLoopWhile(
            [&] { result.output = action_.runWithInput({}, nullptr, &result.error); }, mode);
        return result;
    }

    // The first item of the source menu is the computer's own output, whatever else it lists.
    void ExpectChoosingMacAudioOutputStoresIt() {
        EXPECT_EQ(action_.devicePopUp().items[1].representedObject, "Default Input Device");
        action_.devicePopUp().selected = 0;
        action_.changeSource();
        EXPECT_EQ(action_.source(), "Mac Audio Output");
    }

    static std::string errorText(const Automator::AMRunResult& result) {
        return Automator::AMErrorText(result.error);
    }

    std::filesystem::path folder_;
    std::shared_ptr<Foundation::VirtualClock> clock_;
    std::shared_ptr<Foundation::Clock> previousClock_;
    fake::SonarelPro app_;
    std::unique_ptr<ScriptServer> server_;
    RecordAction action_;
    std::string newFile_ = "/recordings/new.aiff";
    std::string oldFile_ = "/recordings/old.aiff";
    std::map<std::string, Foundation::Date> created_;
};

// ---- parameters, menus and the time entry ----

TEST_F(RecordActionTest, FreshActionHasTheDefaults) {
    action_.setParameters({});
    action_.awakeFromNib();
    EXPECT_EQ(action_.source(), "Mac Audio Output");
    EXPECT_EQ(action_.format(), "AIFF");
    EXPECT_EQ(action_.saveLocation(), "~");
    EXPECT_EQ(action_.duration(), 3600.0);
    EXPECT_EQ(action_.defaultParameters().find(kRecordDurationKey)->real(), 3600.0);
}

TEST_F(RecordActionTest, SourceMenuListsTheInputDevicesOnceAndSelectsTheSource) {
    action_.setSource("line.in");
    action_.awakeFromNib();
    action_.updateAudioDeviceMenu(); // a second time: the devices are not added twice
    const RAPopUpMenu& menu = action_.devicePopUp();
    ASSERT_EQ(menu.numberOfItems(), 5);
    EXPECT_EQ(menu.items[0].representedObject, "Mac Audio Output");
    EXPECT_EQ(menu.items[1].representedObject, "Default Input Device");
    EXPECT_EQ(menu.items[3].title, "USB Mic");
    EXPECT_EQ(menu.items[3].representedObject, "usb.mic");
    EXPECT_EQ(menu.items[4].title, "Line In");
    EXPECT_EQ(menu.selected, 4);

    ExpectChoosingMacAudioOutputStoresIt();
}

struct DeviceListCase {
    const char* name;
    OSStatus status;
    UInt32 count; // what the list says it holds; it holds one device
};

class DeviceListFailureTest : public RecordActionTest,
                              public ::testing::WithParamInterface<DeviceListCase> {};

TEST_P(DeviceListFailureTest, KeepsTheFixedSourcesMeaningful) {
    const DeviceListCase c = GetParam();
    action_.setDeviceLister([c](Strings* names, Strings* uids, UInt32* count) {
        *names = {"USB Mic"};
        *uids = {"usb.mic"};
        *count = c.count;
        return c.status;
    });
    action_.setSource("Default Input Device");
    ::testing::internal::CaptureStderr();
    action_.awakeFromNib();
    ::testing::internal::GetCapturedStderr();
    const RAPopUpMenu& menu = action_.devicePopUp();
    ASSERT_EQ(menu.numberOfItems(), 3) << "no device is listed";
    EXPECT_EQ(menu.selected, 1);

    ExpectChoosingMacAudioOutputStoresIt();
}

INSTANTIATE_TEST_SUITE_P(Lists, DeviceListFailureTest,
                         ::testing::Values(DeviceListCase{"Fails", -50, 1},
                                           DeviceListCase{"CountDisagrees", noErr, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordActionTest, FormatMenuCarriesTheFiveFormatsAndSetsTheChoice) {
    action_.setFormat("MP3");
    action_.awakeFromNib();
    Strings formats;
    for (const auto& item : action_.formatPopUp().items) {
        formats.push_back(item.representedObject);
    }
    EXPECT_EQ(formats, (Strings{"AAC", "AACB", "AIFF", "MP3", "MOV"}));
    EXPECT_EQ(action_.formatPopUp().selected, 3);
    action_.formatPopUp().selected = 1;
    action_.changeFormat();
    EXPECT_EQ(action_.format(), "AACB");
}

TEST_F(RecordActionTest, TimeEntryShowsAndSetsTheDurationInWholeMinutes) {
    action_.setDuration(150.0);
    action_.awakeFromNib();
    EXPECT_FALSE(action_.timeView().isShowingTimeView());
    EXPECT_EQ(action_.timeView().durationText(), "2");
    action_.timeView().textDidChange(SRTimeView::Field::Duration, "5");
    EXPECT_EQ(action_.duration(), 300.0);
}

struct SourceCase {
    const char* name;
    const char* source;
    const char* uid;
};

class SourceUIDTest : public RecordActionTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SourceUIDTest, GivesTheUIDToLookFor) {
    action_.setSource(GetParam().source);
    EXPECT_EQ(action_.sourceUID(), GetParam().uid);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SourceUIDTest,
    ::testing::Values(SourceCase{"DefaultInputDevice", "Default Input Device", "line.in"},
                      SourceCase{"MacAudio", "Mac Audio Output", "Mac Audio Output"},
                      SourceCase{"DeviceUID", "usb.mic", "usb.mic"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the scripts ----

struct LiteralCase {
    const char* name;
    const char* text;
    const char* literal;
};

class StringLiteralTest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(StringLiteralTest, EscapesBackslashesAndQuotes) {
    EXPECT_EQ(ScriptStringLiteral(GetParam().text), GetParam().literal);
}

INSTANTIATE_TEST_SUITE_P(Texts, StringLiteralTest,
                         ::testing::Values(LiteralCase{"Plain", "~/Music", "\"~/Music\""},
                                           LiteralCase{"Empty", "", "\"\""},
                                           LiteralCase{"Quote", "a\"b", "\"a\\\"b\""},
                                           LiteralCase{"Backslash", "a\\b", "\"a\\\\b\""},
                                           LiteralCase{"QuoteAtEnd", "x\\\"", "\"x\\\\\\\"\""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartScriptTest, IsTheSourceLoopThenSourceFormatAndStart) {
    EXPECT_EQ(RAStartScriptSource("usb.mic", "MP3", "/tmp/a \"b\"").value(),
              "tell application \"Sonarel Pro\"\n"
              "\tset theSources to available sources\n"
              "\tset theSource to item 1 of theSources\n"
              "\trepeat with aSource in theSources\n"
              "\t\tif unique id of aSource is \"usb.mic\" then\n"
              "\t\t\tset theSource to aSource\n"
              "\t\tend if\n"
              "\tend repeat\n"
              "\tset current source to theSource\n"
              "\tset current format to MP3\n"
              "\tstart recording \"/tmp/a \\\"b\\\"\"\n"
              "end tell\n");
    EXPECT_EQ(RAStopScriptSource(),
              "tell application \"Sonarel Pro\"\n\tstop recording\nend tell\n");
}

class BadFormatScriptTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BadFormatScriptTest, IsRefused) {
    EXPECT_FALSE(RAStartScriptSource("uid", GetParam(), "~"));
}

INSTANTIATE_TEST_SUITE_P(Formats, BadFormatScriptTest,
                         ::testing::Values("", "aiff", "WAV", "MPEG4", "AIFF ",
                                           "AIFF\n\tstop recording"));

// ---- runs ----

struct FormatCase {
    const char* format;
    const char* code;
};

class RunFormatTest : public RecordActionTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RunFormatTest, RecordsForTheDurationAndHandsOnTheNewPath) {
    serve();
    action_.setFormat(GetParam().format);
    action_.setSaveLocation("/music/my \"best\" \\ take");
    action_.setSource("usb.mic");
    auto result = run();
    ASSERT_FALSE(result.failed()) << errorText(result);
    EXPECT_EQ(result.output, Foundation::Array{Foundation::Value(newFile_)});
    EXPECT_EQ(app_.log, (Strings{"get state", "get available sources", "set current source usb.mic",
                                 std::string("set current format ") + GetParam().code,
                                 "start recording /music/my \"best\" \\ take", "stop recording",
                                 "get saved path"}));
    // The stop came after the hour, by the virtual clock.
    EXPECT_GE(clock_->now(), kClockStart + 3600.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, RunFormatTest,
                         ::testing::Values(FormatCase{"AAC", "aac "}, FormatCase{"AACB", "aacb"},
                                           FormatCase{"AIFF", "aiff"}, FormatCase{"MP3", "mp3 "},
                                           FormatCase{"MOV", "mov "}),
                         [](const auto& info) { return std::string(info.param.format); });

struct ChosenSourceCase {
    const char* name;
    const char* source;
    std::vector<std::pair<std::string, std::string>> offered;
    const char* chosen;
};

class ChosenSourceTest : public RecordActionTest,
                         public ::testing::WithParamInterface<ChosenSourceCase> {};

TEST_P(ChosenSourceTest, SetsTheMatchingSourceOrElseTheFirst) {
    serve();
    app_.devices = GetParam().offered;
    action_.setSource(GetParam().source);
    auto result = run();
    ASSERT_FALSE(result.failed()) << errorText(result);
    ASSERT_GE(app_.log.size(), 3u);
    EXPECT_EQ(app_.log[2], std::string("set current source ") + GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ChosenSourceTest,
    ::testing::Values(
        ChosenSourceCase{"DefaultInputDevice",
                         "Default Input Device",
                         {{"USB Mic", "usb.mic"}, {"Line In", "line.in"}},
                         "line.in"},
        ChosenSourceCase{"DefaultDeviceNotOffered",
                         "Default Input Device",
                         {{"USB Mic", "usb.mic"}},
                         "Mac Audio Output"},
        ChosenSourceCase{
            "MacAudio", "Mac Audio Output", {{"USB Mic", "usb.mic"}}, "Mac Audio Output"},
        ChosenSourceCase{"QuoteInUID", "odd\"uid\\", {{"Odd", "odd\"uid\\"}}, "odd\"uid\\"}),
    [](const auto& info) { return std::string(info.param.name); });

class StopTimerModeTest : public RecordActionTest,
                          public ::testing::WithParamInterface<Foundation::RunLoopMode> {};

TEST_P(StopTimerModeTest, ZeroSecondTimerEndsTheWaitInDefaultAndModalPanelModes) {
    serve();
    action_.setDuration(0.0);
    auto result = run(GetParam());
    ASSERT_FALSE(result.failed()) << errorText(result);
    EXPECT_EQ(result.output, Foundation::Array{Foundation::Value(newFile_)});
    EXPECT_EQ(app_.log.back(), "get saved path");
}

INSTANTIATE_TEST_SUITE_P(Modes, StopTimerModeTest,
                         ::testing::Values(Foundation::RunLoopMode::Default,
                                           Foundation::RunLoopMode::ModalPanel),
                         [](const auto& info) {
                             return info.param == Foundation::RunLoopMode::Default ? "Default"
                                                                                   : "ModalPanel";
                         });

TEST_F(RecordActionTest, AsksEachSecondUntilTheSavedFileIsNewerThanTheStart) {
    serve();
    action_.setDuration(10.0);
    int asks = 0;
    // The previous recording is reported for three asks, then the new one.
    app_.onStop = [this] { app_.savedPath = oldFile_; };
    app_.onSavedPath = [&] {
        if (++asks == 4) {
            app_.savedPath = newFile_;
        }
    };
    const double before = clock_->now();
    auto result = run();
    ASSERT_FALSE(result.failed()) << errorText(result);
    EXPECT_EQ(result.output, Foundation::Array{Foundation::Value(newFile_)});
    EXPECT_EQ(asks, 4);
    EXPECT_DOUBLE_EQ(clock_->now() - before, 10.0 + 3.0);
}

TEST_F(RecordActionTest, AFileWithoutACreationDateIsTakenAsNew) {
    serve();
    action_.setDuration(0.0);
    created_.erase(newFile_);
    app_.onStop = [this] { app_.savedPath = newFile_; };
    auto result = run();
    EXPECT_EQ(result.output, Foundation::Array{Foundation::Value(newFile_)});
}

struct NoNewFileCase {
    const char* name;
    bool previousRecording; // else the history stays empty
};

class NoNewFileTest : public RecordActionTest,
                      public ::testing::WithParamInterface<NoNewFileCase> {};

TEST_P(NoNewFileTest, GivesUpAfterTheDurationPlusAMinuteWithAnError) {
    serve();
    action_.setDuration(5.0);
    int asks = 0;
    app_.onStop = [this] { app_.savedPath = GetParam().previousRecording ? oldFile_ : ""; };
    app_.onSavedPath = [&] { ++asks; };
    const double before = clock_->now();
    auto result = run();
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.output.empty());
    EXPECT_NE(errorText(result).find("No new recording was saved"), std::string::npos)
        << errorText(result);
    // Asked at the stop and once a second for 65 seconds after it.
    EXPECT_EQ(asks, 66);
    EXPECT_DOUBLE_EQ(clock_->now() - before, 5.0 + 65.0);
}

INSTANTIATE_TEST_SUITE_P(Histories, NoNewFileTest,
                         ::testing::Values(NoNewFileCase{"PreviousRecording", true},
                                           NoNewFileCase{"EmptyHistory", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- failures ----

TEST_F(RecordActionTest, BadFormatFailsBeforeAnyScriptIsSent) {
    serve();
    action_.setFormat("WAV");
    auto result = run();
    ASSERT_TRUE(result.failed());
    EXPECT_NE(errorText(result).find("\"WAV\""), std::string::npos) << errorText(result);
    EXPECT_TRUE(app_.log.empty());
}

TEST_F(RecordActionTest, BusyApplicationFailsWithoutStoppingItsRecording) {
    serve();
    app_.state = FourCharCodeOf("krec");
    app_.savedPath = oldFile_;
    auto result = run();
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.output.empty());
    EXPECT_NE(errorText(result).find("busy with another recording"), std::string::npos);
    EXPECT_EQ(app_.log, Strings{"get state"});
}

TEST_F(RecordActionTest, ApplicationNotRunningFailsWithItsScriptError) {
    auto result = run();
    ASSERT_TRUE(result.failed());
    EXPECT_EQ(result.error.find(Automator::kAMErrorNumberKey)->integer(), -600);
    EXPECT_NE(errorText(result).find("isn't running"), std::string::npos);
}

struct ScriptFailureCase {
    const char* name;
    bool failStart;
    Strings log;
};

class ScriptFailureTest : public RecordActionTest,
                          public ::testing::WithParamInterface<ScriptFailureCase> {};

TEST_P(ScriptFailureTest, FailsTheActionWithTheScriptsError) {
    serve();
    action_.setDuration(0.0);
    (GetParam().failStart ? app_.failStart : app_.failStop) = true;
    auto result = run();
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.output.empty());
    EXPECT_EQ(result.error.find(Automator::kAMErrorNumberKey)->integer(), -10000);
    EXPECT_NE(errorText(result).find("could not"), std::string::npos) << errorText(result);
    EXPECT_EQ(app_.log, GetParam().log);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptFailureTest,
    ::testing::Values(ScriptFailureCase{"Start",
                                        true,
                                        {"get state", "get available sources",
                                         "set current source Mac Audio Output",
                                         "set current format aiff", "start recording ~"}},
                      ScriptFailureCase{"Stop",
                                        false,
                                        {"get state", "get available sources",
                                         "set current source Mac Audio Output",
                                         "set current format aiff", "start recording ~",
                                         "stop recording", "get saved path"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A recording that ended by itself before the stop (a full disk) cannot be stopped, but its
// file is the action's output.
TEST_F(RecordActionTest, ARecordingThatEndedBeforeTheStopIsStillHandedOn) {
    serve();
    action_.setDuration(0.0);
    app_.failStop = true;
    app_.savedPath = newFile_;
    auto result = run();
    ASSERT_FALSE(result.failed()) << errorText(result);
    EXPECT_EQ(result.output, Foundation::Array{Foundation::Value(newFile_)});
}

} // namespace
