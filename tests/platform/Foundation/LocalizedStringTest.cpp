#include "Foundation/LocalizedString.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Foundation;

namespace {

TEST(LocalizationTable, ParsesEntriesAndShowsMissingKeysAsTheyStand) {
    auto table = LocalizationTable::parse("# comment\n"
                                          "General\tAllgemein\r\n"
                                          "Two\\tparts\tZwei\\nZeilen\n"
                                          "no tab here\n"
                                          "\tempty key\n"
                                          "General\tAllgemeines\n");
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(table.lookup("General"), "Allgemeines");
    EXPECT_EQ(table.lookup("Two\tparts"), "Zwei\nZeilen");
    EXPECT_EQ(table.lookup("Another Recording is in Progress"), "Another Recording is in Progress");
}

TEST(LocalizationTable, ProcessTableIsFoundThroughTheEnvironment) {
    TempHome home;
    home.writeText("res/localization/Localizable.strings", "Choose\tWählen\n");
    setenv("SONAREL_RESOURCES", home.file("res").c_str(), 1);
    EXPECT_EQ(resourcesFolder(), home.file("res"));
    EXPECT_EQ(localizedString("Choose"), "Wählen");
    EXPECT_EQ(localizedString("has been queued for recording."), "has been queued for recording.");
    unsetenv("SONAREL_RESOURCES");
    EXPECT_FALSE(LocalizationTable::load(home.file("missing")));
}

} // namespace
