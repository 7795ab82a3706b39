#include "Application/Dialogs/SRiTunesSavePanel.h"

#include "tests/platform/AppKit/AppKitTestSupport.h"
#include "FakePlaylistSource.h"
#include "Application/Dialogs/SRPlaylistMenu.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

struct CleanCase {
    const char* name;
    const char* typed;
    const char* shown;
};

class SRiTunesSavePanelFormatterTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(SRiTunesSavePanelFormatterTest, EveryEditIsCleanedAndOkFollowsTheName) {
    std::vector<bool> okStates;
    SRiTunesSavePanelFormatter formatter([&](bool enabled) { okStates.push_back(enabled); });
    const std::string original = "x";
    std::string replacement = "untouched";
    EXPECT_FALSE(formatter.isPartialStringValid(GetParam().typed, &original, &replacement));
    EXPECT_EQ(replacement, GetParam().shown);
    EXPECT_EQ(okStates, (std::vector<bool>{!std::string(GetParam().shown).empty()}));
    EXPECT_EQ(formatter.stringObjectForValue(std::string(GetParam().typed)), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SRiTunesSavePanelFormatterTest,
    ::testing::Values(CleanCase{"ColonSlashAndTilde", "Live: 12/05 ~ Final", "Live- 1205  Final"},
                      CleanCase{"OnlySlashesAndTildes", "/~//~", ""},
                      CleanCase{"Plain", "Take 1", "Take 1"}, CleanCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SRiTunesSavePanelFormatterOtherTest, ValuesAndMissingOriginals) {
    int calls = 0;
    SRiTunesSavePanelFormatter formatter([&](bool) { ++calls; });
    std::string replacement = "kept";
    EXPECT_FALSE(formatter.isPartialStringValid("a:b", nullptr, &replacement));
    EXPECT_EQ(replacement, "kept");
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(formatter.stringObjectForValue(std::nullopt).has_value());
    EXPECT_EQ(formatter.stringForObjectValue(std::string("a:b")), "a:b");
    std::string value;
    EXPECT_FALSE(formatter.getObjectValue(&value, nullptr));
    const std::string text = "a/b";
    EXPECT_TRUE(formatter.getObjectValue(&value, &text));
    EXPECT_EQ(value, "a/b");
}

TEST(SRPlaylistMenuTest, LibraryFirstThenTheOwnPlaylistsOnly) {
    auto items = SRPlaylistMenu::items(
        {"Library", "Shows", "Purchased Music", "Party Shuffle", "Alpha"}, "Library");
    EXPECT_THAT(items, ElementsAre(SRPlaylistMenu::Item{"Library", "", false},
                                   SRPlaylistMenu::Item{"", "", true},
                                   SRPlaylistMenu::Item{"Shows", "Shows", false},
                                   SRPlaylistMenu::Item{"Alpha", "Alpha", false}));
}

class SRiTunesSavePanelTest : public ::testing::Test, protected AppFixtureBase {
protected:
    std::unique_ptr<SRiTunesSavePanel> makePanel() {
        return std::make_unique<SRiTunesSavePanel>(
            [this] { return std::make_unique<FakePlaylistSource>(&asked, names); });
    }
    // Types the text into the field as the user would, one key at a time.
    static void type(SRiTunesSavePanel& panel, const std::string& text) {
        auto* edit = qobject_cast<QLineEdit*>(panel.fileNameField().qtWidget());
        ASSERT_NE(edit, nullptr);
        for (char c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
            QApplication::sendEvent(edit, &press);
        }
    }
    static std::vector<std::string> titles(const AppKit::PopUpButton& popup) {
        std::vector<std::string> out;
        for (int i = 0; i < popup.numberOfItems(); ++i) {
            out.push_back(popup.itemTitle(i));
        }
        return out;
    }
    std::vector<std::string> asked;
    std::optional<std::vector<std::string>> names =
        std::vector<std::string>{"Shows", "Party Shuffle"};
};

TEST_F(SRiTunesSavePanelTest, TypingCleansTheNameAndOkSavesIt) {
    auto panel = makePanel();
    bool okEnabledAtStart = true;
    std::string shown;
    whenModal([&](QWidget*) {
        okEnabledAtStart = panel->okButton().isEnabled();
        type(*panel, "Live: 12/05 ~ Final");
        shown = panel->fileNameField().stringValue();
        panel->playlistPopup().selectItemAtIndex(2);
        panel->okButton().performClick();
    });
    EXPECT_TRUE(panel->runModalForSource("iPod"));
    EXPECT_FALSE(okEnabledAtStart);
    EXPECT_EQ(shown, "Live- 1205  Final");
    EXPECT_EQ(panel->filename(), "Live- 1205  Final");
    EXPECT_EQ(panel->playlist(), "Shows");
    EXPECT_EQ(panel->fileNameField().stringValue(), "") << "emptied when the run ends";
    EXPECT_EQ(asked, (std::vector<std::string>{"iPod"}));
    EXPECT_FALSE(panel->window().isVisible());
}

TEST_F(SRiTunesSavePanelTest, ANameOfOnlySlashesAndTildesDisablesOk) {
    auto panel = makePanel();
    bool okEnabled = true;
    whenModal([&](QWidget*) {
        type(*panel, "a");
        type(*panel, "/~");
        EXPECT_TRUE(panel->okButton().isEnabled());
        panel->fileNameField().setStringValue("");
        type(*panel, "/~/");
        okEnabled = panel->okButton().isEnabled();
        panel->cancel();
    });
    EXPECT_FALSE(panel->runModalForSource("library"));
    EXPECT_FALSE(okEnabled);
}

TEST_F(SRiTunesSavePanelTest, CancelStillKeepsTheTypedNameAndLibraryIsTheEmptyPlaylist) {
    auto panel = makePanel();
    std::vector<std::string> shownTitles;
    whenModal([&](QWidget*) {
        shownTitles = titles(panel->playlistPopup());
        type(*panel, "Take");
        panel->cancel();
    });
    EXPECT_FALSE(panel->runModalForSource("library"));
    EXPECT_EQ(panel->filename(), "Take");
    EXPECT_EQ(panel->playlist(), "");
    ASSERT_EQ(shownTitles.size(), 3u);
    EXPECT_EQ(shownTitles[0], "Library");
    EXPECT_EQ(shownTitles[2], "Shows");
    EXPECT_EQ(asked, (std::vector<std::string>{"library"}));
}

TEST_F(SRiTunesSavePanelTest, WithoutPlaylistsOrSourceThePopUpKeepsWhatItHad) {
    names.reset();
    auto panel = makePanel();
    whenModal([&](QWidget*) { panel->cancel(); });
    panel->runModalForSource("device");
    EXPECT_EQ(titles(panel->playlistPopup()), (std::vector<std::string>{"Library"}));
    whenModal([&](QWidget*) { panel->cancel(); });
    panel->runModalForSource("");
    EXPECT_EQ(asked, (std::vector<std::string>{"device"})) << "no source asks nobody";
}

} // namespace
