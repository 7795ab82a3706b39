// The open-with pop-up and the processing tab's application pop-ups: which applications are
// listed, in what order, which is selected, and what the session's application becomes.

#include "Foundation/Value.h"
#include "Sessions/Editor/SROpenWithMenu.h"
#include "Sessions/Editor/SRProcessingTab.h"
#include "EditorFixture.h"

namespace {

using editor_test::FakeCatalog;
using editor_test::titles;

class ApplicationMenusTest : public ::testing::Test {
protected:
    ApplicationMenusTest() {
        catalog.add("com.apple.iTunes", {"/apps/music.desktop", "com.apple.iTunes", "iTunes"});
        catalog.add("com.apple.QuickTime Player",
                    {"/apps/player.desktop", "com.apple.QuickTime Player", "QuickTime Player"});
        catalog.add("com.example.editor", {"/apps/editor.desktop", "com.example.editor", "Editor"});
    }
    TempHome home;
    Foundation::UserDefaults defaults{"test.editor"};
    FakeCatalog catalog;
    SRSession session;
};

TEST_F(ApplicationMenusTest, DefaultSetIsSortedWithoutRegardToCase) {
    SROpenWithMenu menu(catalog);
    menu.loadHelperApplicationMenu(defaults);
    std::optional<std::size_t> selected;
    const auto items = menu.updateCreatorMenu(session, &selected);
    EXPECT_EQ(titles(items), (std::vector<std::string>{"Finder", "iTunes", "QuickTime Player"}));
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(items[*selected].identifier, "com.apple.finder");
}

TEST_F(ApplicationMenusTest, UnknownPlayerLeavesNoStrayFinderEntry) {
    FakeCatalog bare;
    bare.add("com.apple.quicktimeplayer",
             {"/apps/old-player.desktop", "com.apple.quicktimeplayer", "Old Player"});
    bare.add("com.apple.iTunes", {"/apps/music.desktop", "com.apple.iTunes", "iTunes"});
    SROpenWithMenu menu(bare);
    menu.loadHelperApplicationMenu(defaults);
    std::vector<std::string> ids;
    for (const auto& [id, entry] : menu.applications())
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"com.apple.finder", "com.apple.iTunes",
                                             "com.apple.quicktimeplayer"}));
}

TEST_F(ApplicationMenusTest, NotInstalledApplicationIsListedAsTheFinder) {
    SROpenWithMenu menu(catalog);
    EXPECT_EQ(menu.addHelper(std::string("org.nowhere.app")), "com.apple.finder");
    EXPECT_FALSE(menu.applications().contains("org.nowhere.app"));
}

TEST_F(ApplicationMenusTest, SessionApplicationNotListedIsAddedForTheNextRebuild) {
    SROpenWithMenu menu(catalog);
    menu.loadHelperApplicationMenu(defaults);
    session.setOpenWithApp(std::string("com.example.editor"));
    std::optional<std::size_t> selected;
    EXPECT_EQ(menu.updateCreatorMenu(session, &selected).size(), 3u);
    EXPECT_FALSE(selected.has_value());
    EXPECT_EQ(session.openWithApp(), "com.example.editor");
    const auto items = menu.updateCreatorMenu(session, &selected);
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(items[*selected].title, "Editor");
}

TEST_F(ApplicationMenusTest, StoredListComesBackAndClearingRestoresTheDefaults) {
    SROpenWithMenu menu(catalog);
    menu.loadHelperApplicationMenu(defaults);
    menu.addHelper(std::string("com.example.editor"));
    menu.store(defaults);
    SROpenWithMenu reloaded(catalog);
    reloaded.loadHelperApplicationMenu(defaults);
    EXPECT_EQ(reloaded.applications().size(), 4u);
    reloaded.clearHelperMenu(defaults);
    EXPECT_FALSE(defaults.objectForKey(SROpenWithMenu::kDefaultsKey).has_value());
    EXPECT_EQ(reloaded.applications().size(), 3u);
}

TEST_F(ApplicationMenusTest, SessionWithoutOpenWithApplicationGetsTheFinder) {
    SROpenWithMenu menu(catalog);
    session.setOpenWithApp(std::nullopt);
    std::optional<std::size_t> selected;
    menu.updateCreatorMenu(session, &selected);
    EXPECT_EQ(session.openWithApp(), "com.apple.finder");
}

class ProcessingTabTest : public ApplicationMenusTest {
protected:
    ProcessingTabTest() { tab.setSession(&session); }
    SRProcessingTab tab{catalog};
};

TEST_F(ProcessingTabTest, SessionWithoutApplicationsGetsTheFinderThenSelectsIt) {
    session.setPreProcessorApp(std::nullopt);
    session.setPostProcessorApp(std::nullopt);
    auto first = tab.updateProcessingTab();
    EXPECT_EQ(session.preProcessorApp(), "com.apple.finder");
    EXPECT_EQ(session.postProcessorApp(), "com.apple.finder");
    EXPECT_FALSE(first.preMenu.selected.has_value());
    auto second = tab.updateProcessingTab();
    ASSERT_TRUE(second.preMenu.selected.has_value());
    EXPECT_EQ(second.preMenu.items[*second.preMenu.selected].identifier, "com.apple.finder");
    EXPECT_TRUE(second.preMenu.enabled);
}

TEST_F(ProcessingTabTest, FileDefaultThatIsAlsoTheChosenApplicationIsListedOnce) {
    catalog.setDefaultApp("/scripts/start.sh", "com.example.editor");
    session.setPreProcessor(std::string("/scripts/start.sh"));
    session.setPreProcessorApp(std::string("com.example.editor"));
    const auto menu = tab.updateProcessAppMenu(SRProcessingTab::Processor::Pre);
    EXPECT_EQ(titles(menu.items), std::vector<std::string>{"Editor"});
    EXPECT_EQ(menu.selected, 0u);
}

TEST_F(ProcessingTabTest, UnknownApplicationResolvesToTheFinderOnce) {
    session.setPostProcessor(std::nullopt);
    session.setPostProcessorApp(std::string("org.nowhere.app"));
    const std::string preBefore = session.preProcessorApp().value_or("none");
    const auto menu = tab.updateProcessAppMenu(SRProcessingTab::Processor::Post);
    EXPECT_EQ(titles(menu.items), std::vector<std::string>{"Finder"});
    EXPECT_EQ(session.postProcessorApp(), "com.apple.finder");
    EXPECT_EQ(session.preProcessorApp().value_or("none"), preBefore)
        << "the other processor is left alone";
}

TEST_F(ProcessingTabTest, ApplicationWithoutNameOrIconIsSkipped) {
    catalog.add("com.example.noicon",
                {"/apps/noicon.desktop", "com.example.noicon", "NoIcon", false});
    session.setPreProcessorApp(std::string("com.example.noicon"));
    const auto menu = tab.updateProcessAppMenu(SRProcessingTab::Processor::Pre);
    EXPECT_EQ(titles(menu.items), std::vector<std::string>{"Finder"});
}

TEST_F(ProcessingTabTest, ChoosingAFileTakesItsDefaultApplication) {
    catalog.setDefaultApp("/scripts/end.sh", "com.apple.iTunes");
    tab.setProcessorFile(SRProcessingTab::Processor::Post, "/scripts/end.sh");
    EXPECT_EQ(session.postProcessor(), "/scripts/end.sh");
    EXPECT_EQ(session.postProcessorApp(), "com.apple.iTunes");
}

} // namespace
