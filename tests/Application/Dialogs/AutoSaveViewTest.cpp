#include "Application/Dialogs/SRAutoSaveViewController.h"

#include "AppKit/FilePanels.h"
#include "tests/platform/AppKit/AppKitTestSupport.h"
#include "FakePlaylistSource.h"
#include "Foundation/FileManager.h"
#include "Foundation/Value.h"
#include "Application/Dialogs/SRSaveFolderList.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

// A chooser in a parent view, in a temporary home with Desktop and Music folders.
class SRAutoSaveViewTest : public ::testing::Test, protected AppFixtureBase {
protected:
    SRAutoSaveViewTest() {
        for (const char* folder : {"Desktop", "Music/Takes", "Archive"}) {
            std::filesystem::create_directories(home.file(folder));
        }
        controller.setParentView(&parent);
    }
    std::vector<std::string> titles(const AppKit::PopUpButton& popup) const {
        std::vector<std::string> out;
        for (int i = 0; i < popup.numberOfItems(); ++i) {
            out.push_back(popup.itemTitle(i));
        }
        return out;
    }
    std::string selectedTitle(const AppKit::PopUpButton& popup) const {
        return popup.indexOfSelectedItem() < 0 ? "<none>" : popup.titleOfSelectedItem();
    }
    Foundation::Array recent() const {
        return defaults.arrayForKey(kSRRecentSaveLocations).value_or(Foundation::Array());
    }

    Foundation::UserDefaults defaults{"test.autosave"};
    std::vector<std::string> asked;
    std::optional<std::vector<std::string>> names =
        std::vector<std::string>{"Library", "Shows", "Purchased Music", "Party Shuffle", "News"};
    SRAutoSaveViewController controller{
        defaults, [this] { return std::make_unique<FakePlaylistSource>(&asked, names); }};
    AppKit::View parent{AppKit::Rect(0, 0, 400, 60)};
    const std::string sep; // a separator has no title
};

TEST_F(SRAutoSaveViewTest, FolderMenuListsTheUsualFoldersSortedWithTheCurrentOneSelected) {
    controller.setFolderPath(home.file("Music/Takes"));
    controller.setSaveLocation("");
    EXPECT_THAT(titles(controller.folderListPopup()),
                ElementsAre("Desktop", "Music", "Takes", sep, "Other..."));
    EXPECT_EQ(selectedTitle(controller.folderListPopup()), "Takes");
    EXPECT_EQ(controller.folderView()->superview(), &parent);
    EXPECT_EQ(controller.iTunesView()->superview(), nullptr);
}

TEST_F(SRAutoSaveViewTest, TildePathsAreExpandedForListingButNeverMatchOrListStoredAsTheyAre) {
    defaults.setObject(kSRRecentSaveLocations,
                       Foundation::Array{"~/Archive", home.file("Archive"), home.file("Gone")});
    controller.setFolderPath("~/Music/Takes");
    controller.setSaveLocation(std::nullopt);
    EXPECT_THAT(titles(controller.folderListPopup()),
                ElementsAre("Archive", "Desktop", "Music", "Takes", sep, "Other..."));
    EXPECT_EQ(selectedTitle(controller.folderListPopup()), "<none>");
    EXPECT_EQ(recent().size(), 3u) << "a missing folder stays stored";
}

TEST_F(SRAutoSaveViewTest, ChoosingAFolderRemembersItUnlessItIsDesktopOrMusic) {
    controller.setSaveLocation("");
    controller.openPanelDidEnd(AppKit::kFileHandlingPanelOKButton, home.file("Desktop"));
    EXPECT_EQ(controller.folderPath(), home.file("Desktop"));
    EXPECT_TRUE(recent().empty());
    EXPECT_EQ(selectedTitle(controller.folderListPopup()), "Desktop");

    controller.openPanelDidEnd(AppKit::kFileHandlingPanelOKButton, home.file("Archive"));
    controller.openPanelDidEnd(AppKit::kFileHandlingPanelOKButton, home.file("Archive"));
    EXPECT_EQ(recent(), (Foundation::Array{home.file("Archive")}));
    EXPECT_EQ(selectedTitle(controller.folderListPopup()), "Archive");

    controller.openPanelDidEnd(AppKit::kFileHandlingPanelCancelButton, home.file("Music"));
    EXPECT_EQ(controller.folderPath(), home.file("Archive"));
    EXPECT_EQ(recent(), (Foundation::Array{home.file("Archive")}));
}

// The remembered folders are a bounded history: the oldest goes when a new one comes.
TEST_F(SRAutoSaveViewTest, RememberedFoldersKeepOnlyTheNewest) {
    controller.setSaveLocation("");
    Foundation::Array expected;
    for (std::size_t i = 0; i < kSRMaxRecentSaveLocations + 2; ++i) {
        const std::string folder = home.file("Chosen/" + std::to_string(i));
        std::filesystem::create_directories(folder);
        controller.openPanelDidEnd(AppKit::kFileHandlingPanelOKButton, folder);
        if (i >= 2) {
            expected.emplace_back(folder);
        }
    }
    EXPECT_EQ(recent(), expected);
}

TEST_F(SRAutoSaveViewTest, PlaylistMenuOfASourceStartsWithTheWholeLibrary) {
    controller.setPlaylist("News");
    controller.setSaveLocation("iPod");
    EXPECT_EQ(asked, (std::vector<std::string>{"iPod"}));
    EXPECT_THAT(titles(controller.playlistPopup()), ElementsAre("Library", sep, "Shows", "News"));
    EXPECT_EQ(selectedTitle(controller.playlistPopup()), "News");
    EXPECT_EQ(controller.iTunesView()->superview(), &parent);
    EXPECT_EQ(controller.folderView()->superview(), nullptr);
    controller.playlistPopup().selectItemAtIndex(0);
    controller.changePlaylist();
    EXPECT_EQ(controller.playlist(), "");
    EXPECT_FALSE(controller.addToPlaylist());
}

TEST_F(SRAutoSaveViewTest, AMissingPlaylistLeavesNoSelectionAndNoListKeepsTheMenu) {
    controller.setPlaylist("Deleted");
    controller.setSaveLocation("library");
    EXPECT_EQ(selectedTitle(controller.playlistPopup()), "<none>");
    names.reset();
    SRAutoSaveViewController other{
        defaults, [this] { return std::make_unique<FakePlaylistSource>(&asked, names); }};
    other.setSaveLocation("device");
    EXPECT_EQ(other.playlistPopup().numberOfItems(), 0);
}

TEST_F(SRAutoSaveViewTest, SwitchingLocationsKeepsFolderAndPlaylist) {
    controller.setFolderPath(home.file("Archive"));
    controller.setPlaylist("Shows");
    controller.setSaveLocation("library");
    controller.setSaveLocation("");
    controller.setSaveLocation("library");
    EXPECT_EQ(controller.folderPath(), home.file("Archive"));
    EXPECT_EQ(controller.playlist(), "Shows");
}

TEST_F(SRAutoSaveViewTest, DisablingGreysBothLabels) {
    controller.setEnabled(false);
    EXPECT_FALSE(controller.folderListPopup().isEnabled());
    EXPECT_FALSE(controller.playlistPopup().isEnabled());
    EXPECT_NE(controller.folderListLabel().textColor(), AppKit::Color::black());
    controller.setEnabled(true);
    EXPECT_TRUE(controller.playlistPopup().isEnabled());
    EXPECT_EQ(controller.playlistLabel().textColor(), AppKit::Color::black());
}

} // namespace
