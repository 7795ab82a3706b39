// The editor as a whole on the fake hardware: the editing contract of OK and Cancel, tab
// heights, text tracking, chooser completion, menu validation, the device menu, the meters and
// what happens when devices come and go.

#include "Sessions/Editor/SRLevelMeterView.h"
#include "EditorFixture.h"

#include "AudioInputTool/AudioInputUtils.h"
#include "CoreAudio/FakeHAL.h"
#include "CoreAudio/HALControl.h"
#include "Foundation/Clock.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"
#include "Utils/SRUtils.h"

#include <cmath>

namespace {

using editor_test::FakeCatalog;
using editor_test::FakeHost;

CoreAudio::FakeDevice input(const std::string& uid,
                            std::vector<CoreAudio::FakeDataSource> sources = {}) {
    CoreAudio::FakeDevice d;
    d.uid = uid;
    d.name = uid + " Mic";
    d.inputChannels = 2;
    d.inputSources = std::move(sources);
    return d;
}

CoreAudio::FakeDevice output(const std::string& uid) {
    CoreAudio::FakeDevice d;
    d.uid = uid;
    d.name = uid;
    d.outputChannels = 2;
    return d;
}

class CountingMeter : public SRLevelMeterView {
public:
    int levels = 0;
    float mark = -1;
    bool animating = false;
    void setRange(float, float) override {}
    void setLevel(float) override { ++levels; }
    void setLowLevelMark(float level) override { mark = level; }
    void startAnimation() override { animating = true; }
    void stopAnimation() override { animating = false; }
    void setNeedsDisplay() override {}
};

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoreAudio::FakeHardware hw;
        hw.devices = {input("usb"), input("desk", {{1, "Line"}, {2, "Mic"}, {3, "Optical"}}),
                      output("speakers")};
        hw.defaultInputUID = "usb";
        CoreAudio::FakeHALInstall(hw);
        Foundation::RunLoop::main().setClock(clock);
        editor = std::make_unique<SRSessionEditorController>(defaults, hooks(), catalog);
        editor->setHost(&host);
        editor->meters().setMeters(&left, &right);
        editor->awakeFromNib();
        session = std::make_shared<SRSession>();
        session->setRecFromMacAudio(false);
        session->setRecFromMicAudio(true);
        session->setInputDeviceUID(std::string("Default Device"));
    }
    void TearDown() override {
        editor.reset();
        Foundation::RunLoop::main().setClock(nullptr);
    }

    SRSessionEditorController::Hooks hooks() {
        SRSessionEditorController::Hooks h;
        h.source.kextAvailable = [this] { return kext; };
        h.source.logWarning = [this](const std::string& title, const std::string&) {
            warnings.push_back(title);
        };
        h.source.radioWarningDialog = [this](bool* doNotShow) {
            *doNotShow = false;
            ++radioWarnings;
            return acceptRadio;
        };
        h.updateCalendarEvent = [this](SRSession&) { ++calendarUpdates; };
        h.now = [] { return std::time_t(0); };
        return h;
    }

    // Delivers what the notification thread handed to the main thread.
    void deliverNotifications() {
        CoreAudio::HALFlushNotifications();
        Foundation::RunLoop::main().runDue();
    }

    // The input volume of the "usb" device in decibels; NaN when it cannot be read.
    static Float32 usbDecibels() {
        AudioDeviceID usb = 0;
        Float32 decibels = std::nanf("");
        UInt32 size = sizeof decibels;
        if (AI_GetDeviceWithUID("usb", &usb) != noErr ||
            AudioDeviceGetProperty(usb, 1, true, kAudioDevicePropertyVolumeDecibels, &size,
                                   &decibels) != noErr)
            return std::nanf("");
        return decibels;
    }

    std::optional<std::size_t> deviceItem(const std::string& title) const {
        const auto& menu = editor->sourceTab().deviceMenu();
        for (std::size_t i = 0; i < menu.size(); ++i)
            if (menu[i].title == title)
                return i;
        return std::nullopt;
    }

    TempHome home;
    Foundation::UserDefaults defaults{"test.editor"};
    std::shared_ptr<Foundation::VirtualClock> clock =
        std::make_shared<Foundation::VirtualClock>(1000);
    FakeCatalog catalog;
    FakeHost host;
    CountingMeter left, right;
    bool kext = true;
    bool acceptRadio = true;
    int radioWarnings = 0;
    int calendarUpdates = 0;
    std::vector<std::string> warnings;
    std::unique_ptr<SRSessionEditorController> editor;
    std::shared_ptr<SRSession> session;
};

struct HeightCase {
    const char* tab;
    bool input;
    double height;
};

class TabHeight : public EditorTest, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(TabHeight, WindowTakesTheTabsHeightWithItsTopEdgeKept) {
    session->setRecFromMicAudio(GetParam().input);
    session->setRecFromMacAudio(!GetParam().input);
    editor->editSession(session);
    const double top = host.frame.y + host.frame.height;
    editor->tabDidSelect(GetParam().tab);
    EXPECT_EQ(host.frame.height, GetParam().height);
    EXPECT_EQ(host.frame.y + host.frame.height, top);
    EXPECT_EQ(host.frame.x, 100);
    EXPECT_EQ(host.frame.width, 500);
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, TabHeight,
    ::testing::Values(HeightCase{"PROCESSING", true, 405}, HeightCase{"GENERAL", true, 293},
                      HeightCase{"FORMAT", true, 293}, HeightCase{"SAVING", true, 350},
                      HeightCase{"EFFECTS", true, 350}, HeightCase{"SOMETHING", true, 375},
                      HeightCase{"SOURCE", true, 394}, HeightCase{"SOURCE", false, 300}),
    [](const auto& info) {
        return std::string(info.param.tab) + (info.param.input ? "Input" : "Mac");
    });

TEST_F(EditorTest, FirstSizingOfTheSourceTabIs22PointsTaller) {
    editor->editSession(session);
    EXPECT_EQ(host.frame.height, 394 + 22);
    editor->tabDidSelect("SOURCE");
    EXPECT_EQ(host.frame.height, 394);
}

TEST_F(EditorTest, CancelKeepsWhatControlsWroteAndAnswersNotOkay) {
    editor->editSession(session);
    editor->formatTab().changeFileFormat(SRFormatTab::kMP3);
    editor->sourceTab().adjustGain(20.0f);
    host.fields.description = "Morning show";
    editor->controlTextDidChange(SRSessionEditorController::TextField::Description);
    editor->cancel();
    EXPECT_FALSE(editor->isOkay());
    EXPECT_EQ(session->fileFormat(), "mp3");
    EXPECT_EQ(session->gain(), 20.0f);
    EXPECT_EQ(session->sessionDesc(), "Morning show");
    EXPECT_EQ(host.sheetsEnded, 1);
    EXPECT_FALSE(editor->meters().runningGainMeters());
    EXPECT_EQ(editor->session(), nullptr);
}

TEST_F(EditorTest, OkayWritesTheControlsStoresHelpersAndUpdatesTheCalendar) {
    session->setEventID(std::string("EVT-1"));
    editor->editSession(session);
    host.fields.leadTime = 120;
    host.fields.prefix = "_show";
    host.fields.eqEnabled = true;
    host.fields.eqPreset = std::string("Rock");
    host.fields.saveFolder = "/music/shows";
    host.fields.playlist = "Shows";
    host.fields.addToPlaylist = true;
    host.fields.preProcessorApp = std::string("com.apple.finder");
    editor->okay();
    EXPECT_TRUE(editor->isOkay());
    EXPECT_EQ(session->preProcessTime(), 120u);
    EXPECT_EQ(session->prefix(), "_show");
    EXPECT_TRUE(session->eqEnabled());
    EXPECT_EQ(session->eq(), "Rock");
    EXPECT_EQ(session->saveFilePath(), "/music/shows");
    EXPECT_EQ(session->playlist(), "Shows");
    EXPECT_TRUE(session->addToPlaylist());
    EXPECT_EQ(calendarUpdates, 1);
    EXPECT_TRUE(defaults.dictionaryForKey("CreatorApplications").has_value());
}

TEST_F(EditorTest, LeavingATabWritesNeitherTheEqualizerFlagNorTheSaveLocation) {
    editor->editSession(session);
    host.fields.eqEnabled = true;
    host.fields.saveFolder = "/elsewhere";
    host.fields.eqPreset = std::string("Jazz");
    editor->tabDidSelect("FORMAT");
    EXPECT_FALSE(session->eqEnabled());
    EXPECT_NE(session->saveFilePath(), "/elsewhere");
    EXPECT_EQ(session->eq(), "Jazz");
}

TEST_F(EditorTest, TypingAPreProcessorPathTakesItsDefaultApplication) {
    catalog.add("com.example.shell", {"/apps/shell.desktop", "com.example.shell", "Shell"});
    catalog.setDefaultApp("/scripts/a.sh", "com.example.shell");
    editor->editSession(session);
    session->setPostProcessorApp(std::string("com.apple.finder"));
    host.fields.preProcessorPath = "/scripts/a.sh";
    editor->controlTextDidChange(SRSessionEditorController::TextField::PreProcessor);
    EXPECT_EQ(session->preProcessor(), "/scripts/a.sh");
    EXPECT_EQ(session->preProcessorApp(), "com.example.shell");
    const std::string before = *session->preProcessorApp();
    host.fields.description = "typed";
    editor->controlTextDidChange(SRSessionEditorController::TextField::Description);
    EXPECT_EQ(session->preProcessorApp(), before);
}

TEST_F(EditorTest, ChosenSaveFolderBecomesTheSessionsAndIsRemembered) {
    editor->editSession(session);
    const int shownBefore = host.shown;
    editor->openPanelDidEnd(1, {"~/Recordings"}, "saveFolder");
    EXPECT_EQ(session->saveFilePath(), home.path() + "/Recordings");
    const auto recent = defaults.arrayForKey("RecentSaveLocations").value_or(Foundation::Array{});
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(*recent.back().string(), home.path() + "/Recordings");
    editor->openPanelDidEnd(0, {"/ignored"}, "saveFolder");
    EXPECT_EQ(session->saveFilePath(), home.path() + "/Recordings");
    EXPECT_EQ(host.shown, shownBefore + 2) << "the tabs are refreshed whatever the answer";
}

TEST_F(EditorTest, CancelledApplicationChooserLeavesTheApplication) {
    editor->editSession(session);
    const auto before = session->postProcessorApp();
    editor->openPanelDidEnd(0, {}, "postProcessorApp");
    EXPECT_EQ(session->postProcessorApp(), before);
}

TEST_F(EditorTest, MenuValidationFollowsTheSystemAudioAndTheIpod) {
    editor->editSession(session);
    using Item = SRSessionEditorController::MenuItem;
    struct Case {
        Item item;
        bool kextAvailable;
        bool enabled;
    };
    const std::vector<Case> table = {
        {{1001, {}, false}, true, true},
        {{1001, {}, false}, false, false},
        {{1003, {}, false}, false, false},
        {{1002, {}, false}, false, true},
        {{-1, {}, false}, true, false},
        {{0, std::string("iPod"), true}, true, false},
        {{0, std::string("library"), true}, true, true},
    };
    for (const Case& c : table) {
        kext = c.kextAvailable;
        EXPECT_EQ(editor->validateMenuItem(c.item), c.enabled) << c.item.tag;
    }
}

TEST_F(EditorTest, DeviceWithDataSourcesIsAHeadingOverIndentedSources) {
    editor->editSession(session);
    const auto heading = deviceItem("desk Mic");
    ASSERT_TRUE(heading.has_value());
    const auto& menu = editor->sourceTab().deviceMenu();
    EXPECT_FALSE(menu[*heading].enabled);
    EXPECT_EQ(menu[*heading].tag, -1);
    ASSERT_GE(menu.size(), *heading + 4);
    for (std::size_t i = 1; i <= 3; ++i)
        EXPECT_EQ(menu[*heading + i].indentation, 1);
    editor->sourceTab().changeInputDevice(*heading + 2);
    EXPECT_EQ(session->inputDeviceUID(), "desk");
    EXPECT_EQ(session->inputDeviceSourceID(), 2u);
    EXPECT_EQ(session->inputDeviceName(), "Mic");
}

TEST_F(EditorTest, DefaultDeviceItemStoresTheDefaultDevice) {
    session->setInputDeviceUID(std::string("usb"));
    editor->editSession(session);
    editor->sourceTab().changeInputDevice(0);
    EXPECT_EQ(session->inputDeviceUID(), "Default Device");
    EXPECT_EQ(session->inputDeviceSourceID(), 0u);
    EXPECT_EQ(session->inputDeviceName(), editor->sourceTab().deviceMenu()[0].title);
}

TEST_F(EditorTest, MissingDeviceFallsBackToTheDefaultWithAWarning) {
    session->setInputDeviceUID(std::string("gone"));
    session->setInputDeviceName(std::string("Gone Mic"));
    editor->editSession(session);
    EXPECT_EQ(session->inputDeviceUID(), "Default Device");
    EXPECT_EQ(session->inputDeviceName(), "Gone Mic");
    EXPECT_EQ(warnings, std::vector<std::string>{"Selected Input Unavailable"});
}

TEST_F(EditorTest, PluggedDeviceIsListedWithoutReopening) {
    editor->editSession(session);
    EXPECT_FALSE(deviceItem("late Mic").has_value());
    CoreAudio::FakeHALPlug(input("late"));
    deliverNotifications();
    EXPECT_TRUE(deviceItem("late Mic").has_value());
}

TEST_F(EditorTest, UnpluggingTheMeteredDeviceFallsBackToTheDefault) {
    session->setInputDeviceUID(std::string("desk"));
    session->setInputDeviceName(std::string("Line"));
    session->setInputDeviceSourceID(1);
    editor->editSession(session);
    ASSERT_EQ(editor->meters().runGainMeters(), noErr);
    CoreAudio::FakeHALUnplug("desk");
    deliverNotifications();
    EXPECT_EQ(session->inputDeviceUID(), "Default Device");
    EXPECT_EQ(session->inputDeviceSourceID(), 0u);
    EXPECT_EQ(session->inputDeviceName(), "Line");
    EXPECT_TRUE(editor->meters().runningGainMeters());
}

TEST_F(EditorTest, LateDeviceLossAfterEditingTouchesNothing) {
    session->setInputDeviceUID(std::string("desk"));
    session->setInputDeviceName(std::string("Line"));
    editor->editSession(session);
    editor->meters().runGainMeters();
    editor->cancel();
    CoreAudio::FakeHALUnplug("desk");
    deliverNotifications();
    EXPECT_EQ(session->inputDeviceUID(), "desk");
    EXPECT_FALSE(editor->meters().runningGainMeters());
}

TEST_F(EditorTest, MeterStartWithAnUnknownDeviceLeavesTheSessionAlone) {
    editor->editSession(session);
    session->setInputDeviceUID(std::string("nowhere"));
    EXPECT_EQ(editor->meters().runGainMeters(), noErr);
    EXPECT_EQ(session->inputDeviceUID(), "nowhere");
}

TEST_F(EditorTest, GainSliderSetsTheMeteredDeviceToItsShareOfTheRange) {
    editor->editSession(session);
    ASSERT_EQ(editor->meters().runGainMeters(), noErr);
    editor->sourceTab().adjustGain(25.0f);
    // A quarter of the scale is half the normal volume in the mixer's percent, whose amplitude
    // is its cube: -18 dB.
    EXPECT_NEAR(usbDecibels(), -18.06f, 0.01f);
    editor->meters().stopGainMeters();
    EXPECT_FLOAT_EQ(usbDecibels(), 0.0f) << "the meters give the device its own volume back";
}

TEST_F(EditorTest, MetersStartWithTheDeviceAtTheSessionsGain) {
    session->setGain(25.0f);
    editor->editSession(session);
    ASSERT_EQ(editor->meters().runGainMeters(), noErr);
    EXPECT_NEAR(usbDecibels(), -18.06f, 0.01f)
        << "the meters show the input at a level other than the one a recording takes";
}

TEST_F(EditorTest, GoneOutputDeviceLeavesTheMetersOnTheDefaultOutputAndSaysSo) {
    defaults.setObject("SelectedPlayThruDeviceUID", std::string("unplugged speakers"));
    defaults.setObject("SelectedPlayThruDeviceSourceID", 3);
    editor->editSession(session);
    editor->meters().runGainMeters();
    EXPECT_TRUE(editor->meters().timerRunning()) << "the meters run";
    editor->meters().startPlayThru();
    EXPECT_TRUE(editor->meters().isPlayingThru()) << "the default output plays the input";
    EXPECT_EQ(warnings, std::vector<std::string>{"Selected Output Unavailable"});
    editor->meters().stopGainMeters();
}

TEST_F(EditorTest, MetersKeepUpdatingUnderASheet) {
    editor->editSession(session);
    ASSERT_EQ(editor->meters().runGainMeters(), noErr);
    EXPECT_TRUE(left.animating);
    auto& loop = Foundation::RunLoop::main();
    loop.enterMode(Foundation::RunLoopMode::ModalPanel);
    clock->advance(SREditorMeters::kMeterInterval * 3);
    loop.runDue();
    loop.leaveMode();
    EXPECT_GE(left.levels, 1);
    EXPECT_GE(right.levels, 1);
    editor->meters().stopGainMeters();
    EXPECT_FALSE(left.animating);
}

TEST_F(EditorTest, TrimMarkIsZeroWhileTrimmingIsOff) {
    editor->editSession(session);
    editor->meters().runGainMeters();
    for (auto [method, mark] : {std::pair{0u, 0.0f}, {1u, 0.3f}}) {
        session->setTrimMethod(method);
        editor->sourceTab().adjustTrim(0.3f);
        EXPECT_FLOAT_EQ(left.mark, mark);
    }
}

TEST_F(EditorTest, ReturningToTheSourceTabDoesNotStartASecondInput) {
    editor->editSession(session);
    editor->meters().runGainMeters();
    SRAudioInput* input = editor->meters().audioInput();
    editor->tabDidSelect("FORMAT");
    EXPECT_EQ(editor->meters().audioInput(), input) << "other tabs leave the meters running";
    editor->tabDidSelect("SOURCE");
    EXPECT_EQ(editor->meters().audioInput(), input);
}

TEST_F(EditorTest, PlayThroughBoxWithoutMetersOnlyChecksTheBox) {
    editor->editSession(session);
    editor->sourceTab().playThru(true);
    EXPECT_TRUE(editor->meters().playThruBoxChecked());
    EXPECT_FALSE(editor->meters().isPlayingThru());
}

TEST_F(EditorTest, SourceChoiceSetsTheFlagsAndThePlayThroughBox) {
    editor->editSession(session);
    struct Case {
        int tag;
        bool mac, mic, playThru;
        double height;
    };
    for (const Case& c : {Case{1001, true, false, false, 300}, Case{1002, false, true, true, 394},
                          Case{1003, true, true, false, 394}}) {
        editor->sourceTab().changeInputSource(c.tag);
        EXPECT_EQ(session->recFromMacAudio(), c.mac) << c.tag;
        EXPECT_EQ(session->recFromMicAudio(), c.mic) << c.tag;
        EXPECT_EQ(editor->display().source.playThruEnabled, c.playThru) << c.tag;
        EXPECT_EQ(host.frame.height, c.height) << c.tag;
    }
}

TEST_F(EditorTest, WithoutSystemAudioItsSourceItemsAreDisabled) {
    kext = false;
    editor->editSession(session);
    const auto enabled = editor->display().source.sourceItemEnabled;
    EXPECT_EQ(enabled, (std::array<bool, 3>{false, true, false}));
}

TEST_F(EditorTest, DecliningTheRadioWarningKeepsTheDevice) {
    CoreAudio::FakeDevice radio = input(SRUtils::kRadioSharkUID);
    radio.name = SRUtils::kRadioSharkName;
    CoreAudio::FakeHALPlug(radio);
    deliverNotifications();
    session->setInputDeviceUID(std::string("usb"));
    session->setInputDeviceName(std::string("usb Mic"));
    editor->editSession(session);
    const auto item = deviceItem(SRUtils::kRadioSharkName);
    ASSERT_TRUE(item.has_value());
    acceptRadio = false;
    editor->sourceTab().changeInputDevice(*item);
    EXPECT_EQ(session->inputDeviceUID(), "usb");
    EXPECT_EQ(radioWarnings, 1);
    EXPECT_EQ(defaults.boolForKey("DoNotShowRadioSharkWarning"), false);
    acceptRadio = true;
    editor->sourceTab().changeInputDevice(*item);
    EXPECT_EQ(session->inputDeviceUID(), SRUtils::kRadioSharkUID);
    EXPECT_TRUE(editor->display().source.radioViewShown);
}

} // namespace
