#include "Application/Dialogs/SRPrefsController.h"

#include "tests/platform/AppKit/AppKitTestSupport.h"
#include "Foundation/Folders.h"
#include "Foundation/NotificationCenter.h"
#include "Application/Dialogs/SRPrefsDeviceItem.h"
#include "Application/Dialogs/SRUtilsWindows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

SROutputDevices twoDevices() {
    return {{"Speakers", "Headphones"}, {"spk-uid", "hp-uid"}, 2};
}

// The preferences' logic on its own defaults in a temporary home, with a scripted device list.
class SRPrefsModelTest : public ::testing::Test {
protected:
    SRPrefsModelTest() {
        posts = Foundation::NotificationCenter::defaultCenter().addObserver(
            kSRDefaultAudioSettingsChangedName, nullptr,
            [this](const Foundation::Notification&) { ++settingsChanged; });
    }
    SRPrefsModel make() {
        return SRPrefsModel(defaults, [this] { return devices; });
    }
    std::optional<Foundation::Value> stored(const char* key) const {
        return defaults.objectForKey(key);
    }
    std::vector<std::string> deviceTitles(const SRPrefsModel& model) const {
        std::vector<std::string> out;
        for (const auto& item : model.deviceItems()) {
            out.push_back(item.separator ? "---" : item.title);
        }
        return out;
    }

    TestHome home;
    Foundation::UserDefaults defaults{"test.prefs"};
    std::optional<SROutputDevices> devices = twoDevices();
    int settingsChanged = 0;
    Foundation::ObserverToken posts;
};

TEST_F(SRPrefsModelTest, TheFirstLoadingOfAFirstRunStoresTheFirstRunOptions) {
    auto model = make();
    model.awakeFromNib();
    EXPECT_EQ(stored(kSRFloatWindow), Foundation::Value(true));
    EXPECT_EQ(stored(kSRAnimateStatus), Foundation::Value(true));
    EXPECT_EQ(stored(kSRCopyToiTunes), Foundation::Value(false));
    EXPECT_EQ(stored(kSRPlayThruDeviceUID), Foundation::Value(kSRDefaultDevice));
    EXPECT_EQ(model.playThruUID(), kSRDefaultDevice);
}

TEST_F(SRPrefsModelTest, ALaterLoadingStoresWhatItReadWithAbsentKeysAsNo) {
    defaults.setObject(kSRSonarelFirstRun, false);
    defaults.setObject(kSRAnimateStatus, true);
    defaults.setObject(kSRPlayThruDeviceUID, "hp-uid");
    auto model = make();
    model.awakeFromNib();
    EXPECT_EQ(stored(kSRFloatWindow), Foundation::Value(false));
    EXPECT_EQ(stored(kSRAnimateStatus), Foundation::Value(true));
    EXPECT_EQ(stored(kSRCopyToiTunes), Foundation::Value(false));
    EXPECT_EQ(stored(kSRPlayThruDeviceUID), Foundation::Value("hp-uid"));
}

TEST_F(SRPrefsModelTest, WithoutAStoredScratchFolderTheDefaultIsShownAndOkStoresIt) {
    auto model = make();
    model.awakeFromNib();
    model.open();
    EXPECT_EQ(model.scratchDisplayName(), "Temporary Items");
    model.okay();
    EXPECT_EQ(stored(kSRScratchPath), Foundation::Value(SRPrefsModel::defaultScratchPath()));
    EXPECT_EQ(SRPrefsModel::defaultScratchPath(),
              Foundation::Folders::cachesFolder() + "/com.kestrovasw.SonarelPro/Temporary Items");
}

TEST_F(SRPrefsModelTest, OkWithTheDefaultDeviceStoresItAndTheSessionAndPosts) {
    SRSession::storeNewDefaultSessionIfAbsent(defaults);
    defaults.setObject(kSRPlayThruDeviceSourceID, 7);
    auto model = make();
    model.awakeFromNib();
    model.open();
    ASSERT_TRUE(model.editingSession());
    model.setScratchPath("~/Scratch");
    model.okay();
    EXPECT_EQ(stored(kSRPlayThruDeviceUID), Foundation::Value(kSRDefaultDevice));
    EXPECT_EQ(stored(kSRPlayThruDeviceSourceID), Foundation::Value(0));
    EXPECT_EQ(stored(kSRScratchPath), Foundation::Value(home.path() + "/Scratch"));
    EXPECT_TRUE(stored("DefaultSession").has_value());
    EXPECT_EQ(settingsChanged, 1);
    Foundation::UserDefaults reread("test.prefs");
    EXPECT_EQ(reread.stringForKey(kSRPlayThruDeviceUID), kSRDefaultDevice) << "synchronised";
}

TEST_F(SRPrefsModelTest, ADeviceItemLeavesTheSourceIdAndCancelResetsTheEditorsOutput) {
    defaults.setObject(kSRPlayThruDeviceUID, "spk-uid");
    defaults.setObject(kSRPlayThruDeviceSourceID, 3);
    auto model = make();
    model.awakeFromNib();
    model.open();
    EXPECT_EQ(model.selectedDevice(), 2) << "the stored device is selected";
    model.changePlayThruDevice(3);
    EXPECT_EQ(stored(kSRSelectedPlayThruDeviceUID), Foundation::Value("hp-uid"));
    EXPECT_EQ(stored(kSRSelectedPlayThruDeviceSourceID), Foundation::Value(3));
    model.floatWindow = true;
    model.setScratchPath("/tmp/elsewhere");
    model.cancel();
    EXPECT_EQ(stored(kSRSelectedPlayThruDeviceUID), Foundation::Value("spk-uid"));
    EXPECT_EQ(stored(kSRSelectedPlayThruDeviceSourceID), Foundation::Value(3));
    EXPECT_EQ(stored(kSRFloatWindow), Foundation::Value(true)) << "as the first run stored it";
    EXPECT_FALSE(stored(kSRScratchPath).has_value());
    EXPECT_FALSE(stored("DefaultSession").has_value());
    EXPECT_EQ(stored(kSRPlayThruDeviceUID), Foundation::Value("spk-uid"));
    EXPECT_EQ(settingsChanged, 1);
}

struct DeviceListCase {
    const char* name;
    std::optional<SROutputDevices> devices;
    std::vector<std::string> titles;
};

class SRPrefsDeviceListTest : public SRPrefsModelTest,
                              public ::testing::WithParamInterface<DeviceListCase> {};

TEST_P(SRPrefsDeviceListTest, TheMenuListsTheDevicesAfterItsTwoFixedItems) {
    devices = GetParam().devices;
    auto model = make();
    model.awakeFromNib();
    EXPECT_EQ(deviceTitles(model), GetParam().titles);
    EXPECT_EQ(model.selectedDevice(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SRPrefsDeviceListTest,
    ::testing::Values(DeviceListCase{"TwoDevices",
                                     twoDevices(),
                                     {"Default Output Device", "---", "Speakers", "Headphones"}},
                      DeviceListCase{"Unreadable", std::nullopt, {"Default Output Device", "---"}},
                      DeviceListCase{"CountDisagrees",
                                     SROutputDevices{{"A"}, {"a", "b"}, 2},
                                     {"Default Output Device", "---"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Records what the preferences ask of the session editor.
class FakeEditor : public SRPrefsSessionEditor {
public:
    explicit FakeEditor(std::vector<std::string>* calls) : calls_(calls) {
        for (const char* id : {"SOURCE", "SAVING", "FORMAT", "EFFECTS", "PROCESSING"}) {
            tabs->addTab(id, id, new AppKit::View(AppKit::Rect(0, 0, 10, 10)));
        }
        holder.addSubview(tabs);
    }
    void setWindow(AppKit::Window* w) override { window = w; }
    void setMicAudioHeight(float h) override { mic = h; }
    void setMacAudioHeight(float h) override { mac = h; }
    AppKit::TabView* mainView() override { return tabs; }
    void editSession(std::shared_ptr<SRSession> s) override {
        session = std::move(s);
        calls_->push_back("edit");
    }
    void okay() override { calls_->push_back("okay"); }
    void cancel() override { calls_->push_back("cancel"); }
    bool isPlayingThru() override { return true; }
    void stopGainMeters() override { calls_->push_back("stopMeters"); }
    void runGainMeters() override { calls_->push_back("runMeters"); }
    void startPlayThru() override { calls_->push_back("startPlayThru"); }

    AppKit::View holder{AppKit::Rect(0, 0, 100, 100)};
    AppKit::TabView* tabs = new AppKit::TabView(AppKit::Rect(0, 0, 100, 100));
    AppKit::Window* window = nullptr;
    float mic = 0, mac = 0;
    std::shared_ptr<SRSession> session;

private:
    std::vector<std::string>* calls_;
};

class SRPrefsControllerTest : public ::testing::Test, protected AppFixtureBase {
protected:
    SRPrefsControllerTest() {
        suspends = Foundation::NotificationCenter::defaultCenter().addObserver(
            kSRControllerFloatSuspend, nullptr,
            [this](const Foundation::Notification&) { ++floatSuspended; });
    }
    std::unique_ptr<SRPrefsController> make() {
        return std::make_unique<SRPrefsController>(
            defaults,
            [this] {
                auto editor = std::make_unique<FakeEditor>(&calls);
                this->editor = editor.get();
                return editor;
            },
            [] { return twoDevices(); });
    }
    Foundation::UserDefaults defaults{"test.prefswindow"};
    std::vector<std::string> calls;
    FakeEditor* editor = nullptr;
    int floatSuspended = 0;
    Foundation::ObserverToken suspends;
};

TEST_F(SRPrefsControllerTest, OpeningEmbedsTheEditorAndRunsModallyAsTheDelegate) {
    SRSession::storeNewDefaultSessionIfAbsent(defaults);
    auto prefs = make();
    AppKit::ApplicationDelegate previous;
    app->setDelegate(&previous);
    std::vector<std::string> tabs;
    AppKit::ApplicationDelegate* delegateInside = nullptr;
    whenModal([&](QWidget*) {
        for (int i = 0; i < prefs->tabView()->numberOfTabs(); ++i) {
            tabs.push_back(prefs->tabView()->identifierAtIndex(i));
        }
        delegateInside = app->delegate();
        EXPECT_EQ(prefs->tabView()->indexOfSelectedTab(), 0);
        prefs->alwaysVisibleCheckBox().performClick(); // first run: on, now off
        prefs->okay();
    });
    prefs->showPreferences();
    EXPECT_THAT(tabs, ElementsAre("GENERAL", "SOURCE", "SAVING", "FORMAT", "EFFECTS"));
    ASSERT_TRUE(prefs->backgroundView().image());
    EXPECT_TRUE(prefs->backgroundView().image()->hasPixels());
    const QImage shot = prefs->backgroundView().grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, 2), prefs->backgroundView().image()->bitmap().pixelColor(2, 2))
        << "the background is drawn from the window's top-left corner";
    EXPECT_EQ(prefs->tabView()->superview(), &prefs->backgroundView());
    EXPECT_EQ(delegateInside, prefs.get());
    EXPECT_EQ(app->delegate(), &previous);
    EXPECT_EQ(floatSuspended, 1);
    EXPECT_EQ(editor->window, &prefs->window());
    EXPECT_EQ(editor->mic, 385.0f);
    EXPECT_EQ(editor->mac, 293.0f);
    ASSERT_TRUE(editor->session);
    EXPECT_THAT(calls, ElementsAre("edit", "okay"));
    EXPECT_EQ(defaults.objectForKey(kSRFloatWindow), Foundation::Value(false));
    EXPECT_FALSE(prefs->window().isVisible());
    app->setDelegate(nullptr);
}

TEST_F(SRPrefsControllerTest, TheCopyToiTunesBoxIsNotReloadedAfterACancel) {
    auto prefs = make();
    whenModal([&](QWidget*) {
        prefs->copyToiTunesCheckBox().performClick();
        prefs->cancel();
    });
    prefs->showPreferences();
    EXPECT_EQ(defaults.objectForKey(kSRCopyToiTunes), Foundation::Value(false));
    bool shown = false;
    whenModal([&](QWidget*) {
        shown = SRUtils::checkBoxState(prefs->copyToiTunesCheckBox());
        prefs->cancel();
    });
    prefs->showPreferences();
    EXPECT_TRUE(shown);
    EXPECT_THAT(calls, ElementsAre("edit", "cancel", "edit", "cancel"));
}

TEST_F(SRPrefsControllerTest, ChoosingAnOutputRestartsTheEditorsMeters) {
    auto prefs = make();
    whenModal([&](QWidget*) {
        prefs->devicePopup().selectItemAtIndex(3);
        prefs->changePlayThruDevice();
        prefs->openPanelDidEnd(AppKit::kFileHandlingPanelOKButton, home.file("Scratch"));
        EXPECT_EQ(prefs->scratchField().stringValue(), "Scratch");
        EXPECT_EQ(prefs->scratchField().toolTipText(), home.file("Scratch"));
        prefs->okay();
    });
    prefs->showPreferences();
    EXPECT_THAT(calls, ElementsAre("edit", "stopMeters", "runMeters", "startPlayThru", "okay"));
    EXPECT_EQ(defaults.stringForKey(kSRPlayThruDeviceUID), "hp-uid");
    EXPECT_EQ(defaults.stringForKey(kSRScratchPath), home.file("Scratch"));
}

} // namespace
