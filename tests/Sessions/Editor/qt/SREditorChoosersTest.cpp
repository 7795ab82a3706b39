// The editor's file choosers, each a sheet on the window that shows the tabs, driven here as
// the user would: the chooser opens from its control, starts where it should, offers what it
// should, and what is chosen (or the cancel) reaches the session and the window.

#include "EditorWindowFixture.h"

#include "Sessions/Editor/SRPathLabel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using editor_window_test::EditorWindowFixture;

class ChooserTest : public EditorWindowFixture, public ::testing::Test {
public:
    void open(const char* control, const char* item) {
        if (item == nullptr)
            this->control<QPushButton>(control)->click();
        else
            choose(control, indexOfText(control, item));
    }
};

struct ChooserCase {
    const char* name;
    const char* tab;
    const char* control; // a button, or a pop-up with the item below
    const char* item;
    const char* chosen; // made in the home; ending in "/" for a folder
    bool folders;
    std::function<void(const SRSession&, ChooserTest&, const std::string& path)> expect;
};

class Chooser : public ChooserTest, public ::testing::WithParamInterface<ChooserCase> {};

TEST_P(Chooser, OpensAsASheetAndAppliesTheChoice) {
    const ChooserCase& c = GetParam();
    const std::string path = make(c.chosen);
    catalog.add("com.example.recorder", {path, "com.example.recorder", "Recorder"});
    catalog.setDefaultApp(path, "com.example.shell");
    session->setSpecifyFileName(false); // the save-folder controls are enabled
    edit();
    window->selectTab(c.tab);
    open(c.control, c.item);
    AppKit::OpenPanel* panel = window->openPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(app->attachedSheet(window->panel()), &panel->window());
    EXPECT_EQ(panel->dialog()->labelText(QFileDialog::Accept), "Choose");
    EXPECT_EQ(panel->dialog()->fileMode() == QFileDialog::Directory, c.folders);
    endChooser(path);
    EXPECT_EQ(app->attachedSheet(window->panel()), nullptr);
    c.expect(*session, *this, path);
}

const ChooserCase kChoosers[] = {
    {"SaveFolderIsRememberedLast", "SAVING", "chooseSaveFolderButton", nullptr, "takes/", true,
     [](const SRSession& s, ChooserTest& t, const std::string& path) {
         EXPECT_EQ(s.saveFilePath(), path);
         const auto recent = t.defaults.stringArrayForKey("RecentSaveLocations").value();
         ASSERT_FALSE(recent.empty());
         EXPECT_EQ(recent.back(), path);
         auto* field = t.control<QLabel>("saveFolderField");
         EXPECT_EQ(field->text().toStdString(), path);
         EXPECT_EQ(field->toolTip().toStdString(), path) << "the whole path is its tool tip";
         // Narrower than the path, the field leaves the path's middle out, keeping its ends.
         field->resize(field->fontMetrics().horizontalAdvance(field->text()) / 2,
                       field->height());
         auto* shown = dynamic_cast<SRPathLabel*>(field);
         ASSERT_NE(shown, nullptr);
         const QString drawn = shown->shownText();
         EXPECT_TRUE(drawn.contains(QChar(0x2026))) << drawn.toStdString();
         EXPECT_TRUE(drawn.endsWith(QStringLiteral("takes"))) << drawn.toStdString();
         EXPECT_LE(field->fontMetrics().horizontalAdvance(drawn), field->contentsRect().width());
     }},
    {"PreProcessorFileTakesItsDefaultApplication", "PROCESSING", "preProcessorChooseButton",
     nullptr, "scripts/before.sh", false,
     [](const SRSession& s, ChooserTest& t, const std::string& path) {
         EXPECT_EQ(s.preProcessor(), path);
         EXPECT_EQ(s.preProcessorApp(), "com.example.shell");
         EXPECT_EQ(t.control<QLineEdit>("preProcessorField")->text().toStdString(), path);
     }},
    {"PostProcessorFileTakesItsDefaultApplication", "PROCESSING", "postProcessorChooseButton",
     nullptr, "scripts/after.sh", false,
     [](const SRSession& s, ChooserTest&, const std::string& path) {
         EXPECT_EQ(s.postProcessor(), path);
         EXPECT_EQ(s.postProcessorApp(), "com.example.shell");
         EXPECT_EQ(s.preProcessorApp(), "com.apple.finder");
     }},
    {"OtherPreProcessorApplicationIsListedAndSelected", "PROCESSING", "preProcessorAppPopUp",
     "Other...", "apps/recorder.desktop", false,
     [](const SRSession& s, ChooserTest& t, const std::string&) {
         EXPECT_EQ(s.preProcessorApp(), "com.example.recorder");
         EXPECT_EQ(t.control<QComboBox>("preProcessorAppPopUp")->currentText(), "Recorder");
         EXPECT_EQ(s.postProcessorApp(), "com.apple.finder");
     }},
    {"OtherPostProcessorApplicationIsStored", "PROCESSING", "postProcessorAppPopUp", "Other...",
     "apps/recorder.desktop", false,
     [](const SRSession& s, ChooserTest&, const std::string&) {
         EXPECT_EQ(s.postProcessorApp(), "com.example.recorder");
     }},
    {"AddedOpenWithApplicationJoinsTheMenu", "SAVING", "openWithPopUp", "Add Application...",
     "apps/recorder.desktop", false,
     [](const SRSession& s, ChooserTest& t, const std::string&) {
         EXPECT_EQ(s.openWithApp(), "com.example.recorder");
         EXPECT_EQ(t.control<QComboBox>("openWithPopUp")->currentText(), "Recorder");
     }},
};

INSTANTIATE_TEST_SUITE_P(Panels, Chooser, ::testing::ValuesIn(kChoosers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChooserTest, SaveFolderChooserStartsInTheSessionsFolder) {
    const std::string folder = make("music/");
    session->setSaveFilePath(folder);
    session->setSpecifyFileName(false);
    edit();
    open("chooseSaveFolderButton", nullptr);
    ASSERT_NE(window->openPanel(), nullptr);
    EXPECT_EQ(window->openPanel()->dialog()->directory().absolutePath().toStdString(), folder);
    endChooser(std::nullopt);
}

TEST_F(ChooserTest, ApplicationChoosersStartInTheApplicationsFolderAndOfferApplications) {
    edit();
    open("preProcessorAppPopUp", "Other...");
    ASSERT_NE(window->openPanel(), nullptr);
    QFileDialog* dialog = window->openPanel()->dialog();
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(),
              SRSessionEditorController::applicationsFolder());
    EXPECT_TRUE(dialog->nameFilters().front().contains("*.desktop"));
    endChooser(std::nullopt);
}

TEST_F(ChooserTest, CancelledChooserChangesNothingAndShowsTheSessionAgain) {
    session->setPreProcessorApp(std::string("com.example.shell"));
    edit();
    open("preProcessorAppPopUp", "Other...");
    endChooser(std::nullopt);
    EXPECT_EQ(session->preProcessorApp(), "com.example.shell");
    EXPECT_EQ(control<QComboBox>("preProcessorAppPopUp")->currentText(), "Shell");
}

// The open-file box and the open-with pop-up agree: the box is ticked only with an application
// chosen, ticking it with none asks for one, and OK keeps only what the box showed.
TEST_F(ChooserTest, TheOpenFileBoxIsTickedOnlyWithAnApplicationChosen) {
    const std::string recorder = make("apps/recorder.desktop");
    catalog.add("com.example.recorder", {recorder, "com.example.recorder", "Recorder"});
    session->setOpenWithApp(std::string("org.example.uninstalled"));
    ASSERT_TRUE(session->openFileEnabled());
    edit();
    window->selectTab("SAVING");
    auto* box = control<QCheckBox>("openFileBox");
    auto* popUp = control<QComboBox>("openWithPopUp");
    EXPECT_EQ(popUp->currentIndex(), -1);
    EXPECT_FALSE(box->isChecked()) << "ticked with no application chosen";

    box->click(); // none chosen: the chooser asks for one; cancelled, the box stays unticked
    ASSERT_NE(window->openPanel(), nullptr);
    EXPECT_EQ(app->attachedSheet(window->panel()), &window->openPanel()->window());
    endChooser(std::nullopt);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(session->openFileEnabled());

    box->click();
    endChooser(recorder);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(session->openFileEnabled());
    EXPECT_EQ(session->openWithApp(), "com.example.recorder");
    EXPECT_EQ(popUp->currentText(), "Recorder");

    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(session->openFileEnabled());
}

TEST_F(ChooserTest, OkDropsAnOpenFileFlagWithNoApplicationShown) {
    session->setOpenWithApp(std::string("org.example.uninstalled"));
    edit();
    window->okButton()->click();
    EXPECT_FALSE(session->openFileEnabled());
    session->setOpenWithApp(std::string("com.example.player"));
    session->setOpenFileEnabled(true);
    edit();
    window->okButton()->click();
    EXPECT_TRUE(session->openFileEnabled()) << "a shown application keeps the flag";
}

} // namespace
