// The editor's panel on the offscreen display: each pop-up, slider, box and field reaches the
// edited session and shows it back; the window takes each tab's height; OK ends the editing.

#include "AppKit/Workspace.h"
#include "Carbon/Volumes.h"
#include "Sessions/Editor/SRLevelBar.h"
#include "Sessions/Editor/SRSourcePage.h"
#include "EditorWindowFixture.h"
#include "Sessions/Views/SRRadioViewWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStandardItemModel>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using editor_window_test::EditorWindowFixture;

bool itemEnabled(QComboBox* box, int index) {
    auto* model = qobject_cast<QStandardItemModel*>(box->model());
    return model->item(index)->isEnabled();
}

class EditorWindowTest : public EditorWindowFixture, public ::testing::Test {};

// A pop-up chosen as the user does, and what the session and the window show afterwards.
struct PopUpCase {
    const char* name;
    const char* popUp;
    std::function<void(SRSession&)> before;
    std::function<int(EditorWindowTest&)> item;
    std::function<void(const SRSession&, EditorWindowTest&)> expect;
};

class PopUpChoice : public EditorWindowTest, public ::testing::WithParamInterface<PopUpCase> {};

TEST_P(PopUpChoice, WritesTheSessionAndShowsIt) {
    const PopUpCase& c = GetParam();
    if (c.before)
        c.before(*session);
    edit();
    choose(c.popUp, c.item(*this));
    c.expect(*session, *this);
}

const PopUpCase kPopUps[] = {
    {"Mp3FormatShowsItsCompressorAndExtension",
     "formatPopUp",
     {},
     [](EditorWindowTest& t) { return t.indexOfData("formatPopUp", int(SRFormatTab::kMP3)); },
     [](const SRSession& s, EditorWindowTest& t) {
         EXPECT_EQ(s.fileFormat(), "mp3");
         EXPECT_EQ(t.control<QLabel>("compressorField")->text(), "mp3");
         EXPECT_TRUE(t.control<QLabel>("sampleField")->text().endsWith(".mp3"));
     }},
    {"TrimMethodEnablesTheTrimSlider",
     "trimMethodPopUp",
     {},
     [](EditorWindowTest& t) { return t.indexOfData("trimMethodPopUp", 4); },
     [](const SRSession& s, EditorWindowTest& t) {
         EXPECT_EQ(s.trimMethod(), 4u);
         EXPECT_TRUE(t.control<QSlider>("trimSlider")->isEnabled());
         EXPECT_TRUE(t.control<QLabel>("trimLabel")->isEnabled());
     }},
    {"NoTrimmingDisablesTheSliderAtZero", "trimMethodPopUp",
     [](SRSession& s) {
         s.setTrimMethod(2);
         s.setTrimLevel(0.5f);
     },
     [](EditorWindowTest& t) { return t.indexOfData("trimMethodPopUp", 0); },
     [](const SRSession& s, EditorWindowTest& t) {
         EXPECT_EQ(s.trimMethod(), 0u);
         EXPECT_FLOAT_EQ(s.trimLevel(), 0.5f);
         EXPECT_FALSE(t.control<QSlider>("trimSlider")->isEnabled());
         EXPECT_EQ(t.control<QSlider>("trimSlider")->value(), 0);
     }},
    {"DateSuffixShowsTheDateInTheSample", "suffixPopUp",
     [](SRSession& s) {
         s.setAppNameEnabled(false);
         s.setPrefixEnabled(false);
     },
     [](EditorWindowTest& t) { return t.indexOfData("suffixPopUp", 3); },
     [](const SRSession& s, EditorWindowTest& t) {
         EXPECT_EQ(s.fileSuffixType(), "DATE");
         EXPECT_TRUE(t.control<QLabel>("sampleField")->text().startsWith("1970-01-01."));
     }},
    {"LibraryLocationClearsThePlaylistAndTheOpenWithControls", "saveLocationPopUp",
     [](SRSession& s) { s.setPlaylist(std::string("Radio")); }, [](EditorWindowTest&) { return 1; },
     [](const SRSession& s, EditorWindowTest& t) {
         EXPECT_EQ(s.saveLocation(), "library");
         EXPECT_EQ(s.playlist(), "");
         EXPECT_FALSE(t.control<QComboBox>("openWithPopUp")->isEnabled());
         EXPECT_FALSE(t.control<QCheckBox>("openFileBox")->isEnabled());
     }},
    {"Mp3PlayerWithoutOneAlertsAndKeepsTheLocation",
     "saveLocationPopUp",
     {},
     [](EditorWindowTest&) { return 3; },
     [](const SRSession& s, EditorWindowTest& t) {
         EXPECT_EQ(s.saveLocation().value_or(""), "");
         EXPECT_EQ(t.alerts, 1);
         EXPECT_EQ(t.control<QComboBox>("saveLocationPopUp")->currentIndex(), 0);
     }},
    {"OpenWithApplicationIsStoredByIdentifier", "openWithPopUp",
     [](SRSession& s) { s.setOpenWithApp(std::string("com.example.player")); },
     [](EditorWindowTest& t) { return t.indexOfText("openWithPopUp", "Finder"); },
     [](const SRSession& s, EditorWindowTest& t) {
         EXPECT_EQ(s.openWithApp(), "com.apple.finder");
         EXPECT_EQ(t.control<QComboBox>("openWithPopUp")->currentText(), "Finder");
     }},
    {"ClearMenuBringsBackTheDefaultSet", "openWithPopUp",
     [](SRSession& s) { s.setOpenWithApp(std::string("com.example.player")); },
     [](EditorWindowTest& t) { return t.indexOfText("openWithPopUp", "Clear Menu"); },
     [](const SRSession&, EditorWindowTest& t) {
         EXPECT_FALSE(t.defaults.hasObjectForKey("CreatorApplications"));
         EXPECT_EQ(t.indexOfText("openWithPopUp", "Player"), -1);
     }},
    {"PreProcessorApplicationIsStored", "preProcessorAppPopUp",
     [](SRSession& s) { s.setPreProcessorApp(std::string("com.example.shell")); },
     [](EditorWindowTest& t) { return t.indexOfText("preProcessorAppPopUp", "Finder"); },
     [](const SRSession& s, EditorWindowTest&) {
         EXPECT_EQ(s.preProcessorApp(), "com.apple.finder");
         EXPECT_EQ(s.postProcessorApp(), "com.apple.finder");
     }},
    {"SystemAudioHidesTheDeviceAndDisablesPlayThrough",
     "sourcePopUp",
     {},
     [](EditorWindowTest& t) { return t.indexOfData("sourcePopUp", int(SRSourceTab::kMacAudio)); },
     [](const SRSession& s, EditorWindowTest& t) {
         EXPECT_TRUE(s.recFromMacAudio());
         EXPECT_FALSE(s.recFromMicAudio());
         EXPECT_FALSE(t.control<QComboBox>("devicePopUp")->isVisibleTo(t.window->sourcePage()));
         EXPECT_FALSE(t.control<QCheckBox>("playThruBox")->isEnabled());
     }},
    {"DeviceItemStoresItsUidAndName",
     "devicePopUp",
     {},
     [](EditorWindowTest& t) { return t.indexOfText("devicePopUp", "USB Mic"); },
     [](const SRSession& s, EditorWindowTest& t) {
         EXPECT_EQ(s.inputDeviceUID(), "usb");
         EXPECT_EQ(s.inputDeviceName(), "USB Mic");
         EXPECT_EQ(t.control<QComboBox>("devicePopUp")->currentText(), "USB Mic");
     }},
};

INSTANTIATE_TEST_SUITE_P(Controls, PopUpChoice, ::testing::ValuesIn(kPopUps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorWindowTest, TypedLeadTimeIsWrittenWhenTheTabIsLeft) {
    edit();
    window->selectTab("PROCESSING");
    QComboBox* lead = control<QComboBox>("leadTimePopUp");
    EXPECT_EQ(lead->currentData().toInt(), 60);
    lead->setFocus();
    QTest::keyClicks(lead, "5");
    EXPECT_EQ(lead->currentData().toInt(), 300);
    EXPECT_EQ(session->preProcessTime(), 60u); // the pop-up has no action of its own
    window->selectTab("FORMAT");
    EXPECT_EQ(session->preProcessTime(), 300u);
}

TEST_F(EditorWindowTest, LeadTimeThatNoItemListsIsKept) {
    session->setPreProcessTime(45);
    edit();
    EXPECT_EQ(control<QComboBox>("leadTimePopUp")->currentIndex(), -1);
    window->selectTab("PROCESSING");
    window->okButton()->click();
    EXPECT_EQ(session->preProcessTime(), 45u);
}

TEST_F(EditorWindowTest, SlidersWriteGainAndTrimLevel) {
    session->setTrimMethod(1);
    edit();
    control<QSlider>("gainSlider")->setValue(80);
    control<QSlider>("trimSlider")->setValue(580);
    EXPECT_FLOAT_EQ(session->gain(), 80.0f);
    EXPECT_FLOAT_EQ(session->trimLevel(), 0.58f);
    EXPECT_EQ(control<QSlider>("trimSlider")->maximum(), 1160);
}

TEST_F(EditorWindowTest, TheGainSliderReadsOutItsLevelInDecibels) {
    // The fake microphone's volume runs from -40 dB to its normal level, 0 dB.
    session->setGain(50);
    edit(); // the meters are not running yet: the readout is the session's device's
    auto* readout = control<QLabel>("gainReadout");
    auto* slider = control<QSlider>("gainSlider");
    EXPECT_EQ(readout->text().toStdString(), "0.0 dB");
    slider->setValue(25); // as a drag moves it, before any refresh of the tab
    EXPECT_EQ(readout->text().toStdString(), "\u221218.1 dB");
    slider->setValue(0);
    EXPECT_EQ(readout->text().toStdString(), "\u2212\u221e dB");
    // Beside the slider, on its row.
    EXPECT_EQ(readout->parentWidget(), slider->parentWidget());
    EXPECT_GE(readout->geometry().left(), slider->geometry().right());
}

TEST_F(EditorWindowTest, MetersShowTheLevelsAndTheTrimMark) {
    session->setTrimMethod(1);
    session->setTrimLevel(0.25f);
    edit();
    ASSERT_EQ(editor->meters().runGainMeters(), noErr);
    auto* left = control<SRLevelBar>("leftMeter");
    EXPECT_TRUE(left->isAnimating());
    editor->meters().updateMeters();
    EXPECT_FLOAT_EQ(left->lowLevelMark(), 0.25f);
    editor->meters().stopGainMeters();
    EXPECT_FALSE(left->isAnimating());
}

TEST_F(EditorWindowTest, TypingTheDescriptionWritesItAtOnce) {
    edit();
    window->descriptionField()->clear();
    QTest::keyClicks(window->descriptionField(), "News");
    EXPECT_EQ(session->sessionDesc(), "News");
}

TEST_F(EditorWindowTest, TypingAProcessorPathTakesItsDefaultApplication) {
    catalog.setDefaultApp("/x.sh", "com.example.shell");
    edit();
    QTest::keyClicks(control<QLineEdit>("preProcessorField"), "/x.sh");
    EXPECT_EQ(session->preProcessor(), "/x.sh");
    EXPECT_EQ(session->preProcessorApp(), "com.example.shell");
    EXPECT_EQ(control<QComboBox>("preProcessorAppPopUp")->currentText(), "Shell");
}

TEST_F(EditorWindowTest, EveryTabShowsTheWindowAtTheTallestTabsHeight) {
    edit();
    const float top = window->panel().frame().maxY();
    const double shown = height();
    // Tallest of the tabs' own heights and of what their rows need, the source tab's first
    // sizing among them.
    EXPECT_GE(shown, 405 + 0.0);
    EXPECT_GE(shown, 394 + 22.0);
    for (const char* tab : {"PROCESSING", "FORMAT", "SAVING", "EFFECTS", "SOURCE", "FORMAT"}) {
        window->selectTab(tab);
        EXPECT_EQ(height(), shown) << tab;
        EXPECT_GE(height(), double(window->heightNeededBy(tab))) << tab;
        EXPECT_EQ(window->panel().frame().maxY(), top) << tab;
    }
    // A shorter source tab (the system audio alone) leaves the window as it is.
    session->setRecFromMicAudio(false);
    window->selectTab("SOURCE");
    EXPECT_EQ(height(), shown);
}

TEST_F(EditorWindowTest, TheSavingTabsRowsLieOneBelowTheOther) {
    edit();
    window->selectTab("SAVING");
    QApplication::processEvents();
    QWidget* folder = control<QPushButton>("chooseSaveFolderButton");
    QWidget* openWith = control<QComboBox>("openWithPopUp");
    QWidget* page = openWith->parentWidget();
    const int folderBottom = folder->mapTo(page, QPoint(0, folder->height())).y();
    EXPECT_LE(folderBottom, openWith->mapTo(page, QPoint(0, 0)).y()) << "rows drawn over others";
    EXPECT_GE(window->panel().frame().size.height, window->heightNeededBy("SAVING"));
}

TEST_F(EditorWindowTest, EditingAgainSelectsTheSourceTab) {
    edit();
    const double shown = height();
    window->selectTab("FORMAT");
    window->cancelButton()->click();
    edit();
    EXPECT_EQ(window->selectedTabIdentifier(), "SOURCE");
    EXPECT_EQ(height(), shown);
}

TEST_F(EditorWindowTest, OkEndsTheEditingAndHidesThePanel) {
    session->setSpecifyFileName(false); // the naming controls are enabled
    edit();
    ASSERT_TRUE(control<QLineEdit>("prefixField")->isEnabled());
    control<QLineEdit>("prefixField")->clear();
    QTest::keyClicks(control<QLineEdit>("prefixField"), "_news");
    window->okButton()->click();
    EXPECT_TRUE(editor->isOkay());
    EXPECT_FALSE(window->panel().isVisible());
    EXPECT_EQ(session->prefix(), "_news");
}

TEST_F(EditorWindowTest, AutoSaveBoxEnablesTheNamingControls) {
    edit();
    ASSERT_FALSE(control<QLineEdit>("prefixField")->isEnabled());
    control<QCheckBox>("autoSaveBox")->click();
    EXPECT_FALSE(session->specifyFileName());
    for (const char* name : {"prefixField", "appNameBox", "suffixPopUp", "chooseSaveFolderButton"})
        EXPECT_TRUE(control<QWidget>(name)->isEnabled()) << name;
}

TEST_F(EditorWindowTest, OpenFileBoxWritesTheFlag) {
    edit();
    ASSERT_TRUE(session->openFileEnabled());
    control<QCheckBox>("openFileBox")->click();
    EXPECT_FALSE(session->openFileEnabled());
}

TEST_F(EditorWindowTest, IpodItemIsEnabledAndNamedOnlyWhileOneIsConnected) {
    edit();
    QComboBox* location = control<QComboBox>("saveLocationPopUp");
    EXPECT_FALSE(itemEnabled(location, 2));
    EXPECT_EQ(location->itemText(2), "iPod");
    ipod = "Nano";
    editor->updateContents();
    EXPECT_TRUE(itemEnabled(location, 2));
    EXPECT_EQ(location->itemText(2), "iPod: Nano");
}

// The iTunes bridge itself finds the iPod among the mounted volumes the test lists; the
// workspace's notifications say when they changed.
class EditorVolumesTest : public EditorWindowTest {
protected:
    EditorVolumesTest() {
        editor->hooks().ipodConnected = {};
        listVolumes(false);
    }
    ~EditorVolumesTest() override { Volume_SetMountTable(""); }

    // The root and a memory stick, and with the iPod the volume "Nano" that holds the control file.
    void listVolumes(bool withIpod) {
        const std::string stick = make("Volumes/Stick/");
        const std::string pod = make("Volumes/Nano/iPod_Control/iTunes/");
        std::ofstream(pod + "/iTunesControl") << "x";
        std::ofstream table(home.file("mounts"));
        table << "/dev/a / ext4 rw 0 0\n/dev/b " << stick << " vfat rw 0 0\n";
        if (withIpod)
            table << "/dev/c " << home.file("Volumes/Nano") << " vfat rw 0 0\n";
        table.close();
        Volume_SetMountTable(home.file("mounts"));
    }
    void post(const char* name) {
        AppKit::Workspace::notificationCenter().post(name, nullptr, AppKit::kWorkspaceDevicePathKey,
                                                     home.file("Volumes/Nano"));
    }
};

TEST_F(EditorVolumesTest, MountingAnIpodNamesItsItemUntilItIsUnmounted) {
    session->setSaveLocation(std::string(SRSavingTab::kLocationIPod));
    edit();
    QComboBox* location = control<QComboBox>("saveLocationPopUp");
    ASSERT_EQ(location->itemText(2), "iPod");
    EXPECT_FALSE(itemEnabled(location, 2));

    listVolumes(true);
    post(AppKit::kWorkspaceDidMountNotification);
    EXPECT_EQ(location->itemText(2), "iPod: Nano");
    EXPECT_TRUE(itemEnabled(location, 2));

    listVolumes(false);
    post(AppKit::kWorkspaceDidUnmountNotification);
    EXPECT_EQ(location->itemText(2), "iPod");
    EXPECT_FALSE(itemEnabled(location, 2));
    // A session that goes to the iPod still shows it chosen.
    EXPECT_EQ(location->currentIndex(), 2);
}

TEST_F(EditorVolumesTest, MountBeforeAnySessionIsEditedNamesTheItem) {
    QComboBox* location = control<QComboBox>("saveLocationPopUp");
    listVolumes(true);
    post(AppKit::kWorkspaceDidMountNotification);
    EXPECT_EQ(location->itemText(2), "iPod: Nano");
}

TEST_F(EditorVolumesTest, EditorWithoutItsWindowNoLongerHearsOfVolumes) {
    window.reset();
    listVolumes(true);
    post(AppKit::kWorkspaceDidMountNotification);
    EXPECT_EQ(editor->display().saving.iPodTitle, "iPod");
}

TEST_F(EditorWindowTest, WithoutTheAudioExtensionSystemAudioItemsAreDisabled) {
    edit();
    QComboBox* source = control<QComboBox>("sourcePopUp");
    EXPECT_FALSE(itemEnabled(source, 0));
    EXPECT_TRUE(itemEnabled(source, 1));
    EXPECT_FALSE(itemEnabled(source, 2));
}

TEST_F(EditorWindowTest, PlayThroughBoxStaysCheckedWithoutAMeterInput) {
    edit();
    editor->meters().stopGainMeters();
    control<QCheckBox>("playThruBox")->click();
    EXPECT_TRUE(control<QCheckBox>("playThruBox")->isChecked());
    EXPECT_FALSE(editor->meters().isPlayingThru());
}

TEST_F(EditorWindowTest, RadioDeviceShowsTheStationViewThatTunesTheSession) {
    edit();
    SRSourcePage* source = window->sourcePage();
    EXPECT_FALSE(source->radioView()->isVisibleTo(source));
    session->setInputDeviceUID(std::string(SRUtils::kRadioSharkUID));
    session->setInputDeviceName(std::string(SRUtils::kRadioSharkName));
    editor->updateContents();
    EXPECT_TRUE(source->radioView()->isVisibleTo(source));
    source->radioController().updateBand(SRRadioViewController::kAM);
    EXPECT_EQ(session->band(), 2u);
}

} // namespace
