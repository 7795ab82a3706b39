// The editor as its hosts use it: the preferences take its tab view into a window of their own
// and the editor resizes that window; the application lends its MP3 settings dialog, meters,
// save-location chooser and equalizer, and the editor feeds and reads them.

#include "Sessions/Editor/SRSessionEditor.h"
#include "EditorWindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

using editor_window_test::EditorWindowFixture;

// Answers as the test says at the time it is shown; counts how often it is made.
class FakeMP3Dialog : public SRMP3SettingsDialog {
public:
    explicit FakeMP3Dialog(const bool* ok) : ok_(ok) {}
    bool getSettings(AudioSettings& settings) override {
        if (*ok_)
            settings.bitRate = 256;
        return *ok_;
    }

private:
    const bool* ok_;
};

class FakeChooser : public SRSaveLocationChooser {
public:
    AppKit::View* parent = nullptr;
    std::string folder, list;
    std::optional<std::string> location;
    bool enabled = true;
    void setParentView(AppKit::View* p) override { parent = p; }
    void setFolderPath(const std::string& path) override { folder = path; }
    void setPlaylist(const std::string& playlist) override { list = playlist; }
    void setSaveLocation(const std::optional<std::string>& l) override { location = l; }
    void setEnabled(bool e) override { enabled = e; }
    std::string folderPath() const override { return folder; }
    std::string playlist() const override { return list; }
    bool addToPlaylist() const override { return true; }
};

class FakeEqualizer : public SRSessionEditorEqualizer {
public:
    AppKit::View* view = nullptr; // made once the application exists
    std::vector<float> bands;
    std::optional<std::string> preset;
    bool enabled = false;
    bool playingThru = false;
    UpdateHandler handler;
    PlayThruHandler playThru;
    AppKit::View* mainView() override {
        if (view == nullptr)
            view = new AppKit::View(AppKit::Rect(0, 0, 300, 200));
        return view;
    }
    void setWindow(AppKit::Window*) override {}
    void setManualEQ(const std::vector<float>& b) override { bands = b; }
    void loadPresetWithName(const std::optional<std::string>& name, bool) override {
        preset = name;
    }
    void setEQEnabled(bool e) override { enabled = e; }
    std::vector<float> manualEQ() const override { return bands; }
    std::optional<std::string> selectedPreset() const override { return preset; }
    bool eqEnabled() const override { return enabled; }
    void setPlayingThru(bool on) override { playingThru = on; }
    void setPlayThruEnabled(bool) override {}
    void setUpdateHandler(UpdateHandler h) override { handler = std::move(h); }
    void setPlayThruHandler(PlayThruHandler h) override { playThru = std::move(h); }
};

struct Lent {
    FakeChooser chooser;
    FakeEqualizer equalizer;
    bool mp3Ok = true;
    int mp3DialogsMade = 0;
    SRSessionEditorServices services() {
        SRSessionEditorServices s;
        s.mp3Dialog = [this] {
            ++mp3DialogsMade;
            return std::make_unique<FakeMP3Dialog>(&mp3Ok);
        };
        s.saveLocationChooser = &chooser;
        s.equalizer = &equalizer;
        return s;
    }
};

class ServicesTest : protected Lent, public EditorWindowFixture, public ::testing::Test {
protected:
    ServicesTest() : EditorWindowFixture(services()) {}
    ~ServicesTest() override {
        window.reset();
        delete Lent::equalizer.view; // while the application still exists
    }
    FakeChooser& chooser() { return Lent::chooser; }
    FakeEqualizer& equalizer() { return Lent::equalizer; }
    void setMp3Ok(bool ok) { mp3Ok = ok; }
};

TEST_F(ServicesTest, Mp3SettingsGoThroughTheLentDialog) {
    for (bool ok : {false, true}) {
        setMp3Ok(ok);
        session->setFileFormat(std::string("mp3"));
        AudioSettings record = session->audioSettingsRecord();
        record.bitRate = 128;
        session->setAudioSettings(record);
        edit();
        window->selectTab("FORMAT");
        control<QPushButton>("settingsButton")->click();
        EXPECT_EQ(session->audioSettingsRecord().bitRate, ok ? 256u : 128u) << ok;
        window->cancelButton()->click();
    }
    EXPECT_EQ(mp3DialogsMade, 1); // made on first use, then kept
}

TEST_F(ServicesTest, ChooserAndEqualizerAreFedAtTheStartAndReadOnOk) {
    session->setSaveFilePath(std::string("/music"));
    session->setPlaylist(std::string("Radio"));
    session->setSaveLocation(std::string("library"));
    session->setEQ(std::string("Rock"));
    session->setEQEnabled(true);
    edit();
    EXPECT_EQ(chooser().folder, "/music");
    EXPECT_EQ(chooser().list, "Radio");
    EXPECT_EQ(chooser().location, "library");
    EXPECT_NE(chooser().parent, nullptr);
    EXPECT_EQ(equalizer().preset, "Rock");
    EXPECT_TRUE(equalizer().enabled);
    EXPECT_EQ(equalizer().view->superview(), window->mainView()->viewAtIndex(3));
    chooser().folder = "/elsewhere";
    equalizer().preset = "Flat";
    equalizer().enabled = false;
    window->selectTab("SAVING");
    EXPECT_TRUE(session->eqEnabled()); // the enabled flag waits for OK
    EXPECT_EQ(session->eq(), "Flat");
    window->okButton()->click();
    EXPECT_EQ(session->saveFilePath(), "/elsewhere");
    EXPECT_TRUE(session->addToPlaylist());
    EXPECT_FALSE(session->eqEnabled());
}

TEST_F(ServicesTest, ChoosingALocationTellsTheChooser) {
    edit();
    choose("saveLocationPopUp", 1);
    EXPECT_EQ(chooser().location, "library");
}

TEST_F(ServicesTest, PlayThroughGoesBothWaysBetweenTheBoxAndTheEqualizer) {
    edit();
    ASSERT_EQ(editor->meters().runGainMeters(), noErr);
    control<QCheckBox>("playThruBox")->click();
    EXPECT_TRUE(editor->meters().isPlayingThru());
    EXPECT_TRUE(equalizer().playingThru);
    ASSERT_TRUE(equalizer().playThru);
    equalizer().playThru(false); // the equalizer's own button
    EXPECT_FALSE(editor->meters().isPlayingThru());
    EXPECT_FALSE(control<QCheckBox>("playThruBox")->isChecked());
    EXPECT_FALSE(equalizer().playingThru);
    window.reset(); // gives the lent views and hooks back
    EXPECT_FALSE(equalizer().handler);
    EXPECT_FALSE(equalizer().playThru);
    EXPECT_EQ(equalizer().view->superview(), nullptr);
}

// The preferences' way: a window of their own takes the tab view.
class EmbeddingTest : public AppFixtureBase, public ::testing::Test {
protected:
    EmbeddingTest() {
        editor_window_test::installHardware();
        SRSessionEditorController::Hooks hooks;
        hooks.source.kextAvailable = [] { return true; };
        hooks.ipodConnected = [] { return std::nullopt; };
        hooks.mp3Players = [] { return 0; };
        hooks.now = [] { return std::time_t(0); };
        editor = std::make_unique<SRSessionEditor>(defaults, hooks);
        auto* content = new AppKit::View(AppKit::Rect(0, 0, 560, 460));
        prefs.setContentView(content);
        editor->setWindow(&prefs);
        editor->setMicAudioHeight(385);
        editor->setMacAudioHeight(293);
        AppKit::TabView* tabs = editor->mainView();
        tabs->setFrame(AppKit::Rect(10, 50, 540, 400));
        content->addSubview(tabs);
        prefs.orderFront();
    }

    Foundation::UserDefaults defaults{"test.editor.embedded"};
    AppKit::Window prefs{AppKit::Rect(100, 100, 560, 460), AppKit::kTitledWindowMask};
    std::unique_ptr<SRSessionEditor> editor;
};

TEST_F(EmbeddingTest, TheHostsWindowKeepsOneHeightAndTheSessionTheEdits) {
    prefs.setFrame(AppKit::Rect(100, 100, 560, 200)); // shorter than any tab
    auto session = std::make_shared<SRSession>();     // records the system audio
    editor->editSession(session);
    const float shown = prefs.frame().size.height;
    const float top = prefs.frame().maxY();
    EXPECT_EQ(shown, 405); // the tallest tab's, from the first sizing on
    AppKit::TabView* tabs = editor->mainView();
    tabs->insertTab("GENERAL", "General", new AppKit::View(AppKit::Rect(0, 0, 10, 10)), 0);
    for (const char* tab : {"PROCESSING", "GENERAL", "FORMAT", "SOURCE"}) {
        tabs->selectTabAtIndex(tabs->indexOfTabWithIdentifier(tab));
        EXPECT_EQ(prefs.frame().size.height, shown) << tab;
        EXPECT_EQ(prefs.frame().maxY(), top) << tab;
    }
    EXPECT_FALSE(editor->panel().isVisible());

    auto* mp3 = tabs->findChild<QComboBox*>("formatPopUp");
    emit mp3->activated(mp3->findData(int(SRFormatTab::kMP3)));
    EXPECT_EQ(session->fileFormat(), "mp3");
    editor->okay();
    EXPECT_TRUE(editor->isOkay());
}

TEST_F(EmbeddingTest, ATabTheHostRemovedKeepsItsValuesInTheSession) {
    auto session = std::make_shared<SRSession>();
    session->setPreProcessTime(600);
    session->setPreProcessor(std::string("/before.sh"));
    AppKit::TabView* tabs = editor->mainView();
    tabs->removeTabAtIndex(tabs->indexOfTabWithIdentifier("PROCESSING"));
    editor->editSession(session);
    tabs->selectTabAtIndex(tabs->indexOfTabWithIdentifier("FORMAT"));
    editor->okay();
    EXPECT_EQ(session->preProcessTime(), 600u);
    EXPECT_EQ(session->preProcessor(), "/before.sh");
}

TEST_F(EmbeddingTest, ThePanelAsASheetEndsWithOkAndItsCode) {
    AppKit::Window sessions(AppKit::Rect(0, 0, 600, 500), AppKit::kTitledWindowMask);
    sessions.orderFront();
    editor->setWindow(nullptr);
    std::vector<int> codes;
    app->beginSheet(editor->panel(), sessions, [&](int code) {
        codes.push_back(code);
        EXPECT_TRUE(editor->isOkay()); // what the sessions window asks when the sheet ended
    });
    editor->editSession(std::make_shared<SRSession>());
    editor->resetTabView();
    EXPECT_EQ(editor->runGainMeters(), noErr);
    EXPECT_TRUE(editor->runningGainMeters());
    editor->window().okButton()->click();
    EXPECT_EQ(codes, std::vector<int>{1});
    EXPECT_EQ(app->attachedSheet(sessions), nullptr);
    EXPECT_FALSE(editor->panel().isVisible());
    EXPECT_FALSE(editor->runningGainMeters());
}

TEST_F(EmbeddingTest, TheTabViewLeavesTheHostsWindowWithTheEditor) {
    QPointer<AppKit::TabView> tabs = editor->mainView();
    editor.reset();
    EXPECT_TRUE(tabs.isNull());
    EXPECT_TRUE(prefs.contentView()->subviews().empty());
}

} // namespace
