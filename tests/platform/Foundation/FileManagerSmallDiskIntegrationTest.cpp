// Copies and moves into another file system that cannot take the item (a full disk, a read-only
// disk): they fail and leave nothing in the target folder, not even part of the item; into a
// disk with room they arrive whole under their name alone.

#include "Foundation/FileManager.h"

#include "SmallDisk.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace fm = Foundation::FileManager;

namespace {

enum class Disk { Full, ReadOnly, Roomy };

struct TargetCase {
    const char* name;
    Disk disk;
    bool move; // else a copy
};

void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

class SmallDiskTarget : public ::testing::TestWithParam<TargetCase> {
protected:
    // Names in the disk's root, the filler left out.
    std::set<std::string> onDisk(const SmallDisk& disk) const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(disk.path())) {
            names.insert(entry.path().filename().string());
        }
        names.erase(SmallDisk::kFiller);
        return names;
    }
    TempHome home;
};

TEST_P(SmallDiskTarget, TheTargetHoldsTheWholeItemOrNothing) {
    const TargetCase& c = GetParam();
    SmallDisk disk(home.file("disk"), "4m", c.disk == Disk::ReadOnly);
    if (!disk.mounted()) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    if (c.disk == Disk::Full) {
        ASSERT_TRUE(disk.leaveFree(256 << 10));
    }
    const std::string source = home.file("recording.m4a");
    const std::string contents(1 << 20, 'a'); // more than a full disk has room for
    std::ofstream(source, std::ios::binary) << contents;
    const std::string target = disk.path() + "/recording.m4a";

    Foundation::Error error;
    const bool done =
        c.move ? fm::moveItem(source, target, &error) : fm::copyItem(source, target, &error);

    if (c.disk == Disk::Roomy) {
        ASSERT_TRUE(done) << error.message;
        EXPECT_EQ(onDisk(disk), std::set<std::string>{"recording.m4a"});
        EXPECT_EQ(home.readText("disk/recording.m4a"), contents);
        EXPECT_EQ(fm::fileExists(source), !c.move);
        return;
    }
    EXPECT_FALSE(done);
    EXPECT_EQ(error.code, Foundation::Error::FileWriteFailed);
    EXPECT_EQ(onDisk(disk), std::set<std::string>{}) << "a partial copy was left behind";
    EXPECT_EQ(home.readText("recording.m4a"), contents) << "the source is untouched";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SmallDiskTarget,
    ::testing::Values(TargetCase{"CopyOntoAFullDisk", Disk::Full, false},
                      TargetCase{"MoveOntoAFullDisk", Disk::Full, true},
                      TargetCase{"CopyOntoAReadOnlyDisk", Disk::ReadOnly, false},
                      TargetCase{"MoveOntoAReadOnlyDisk", Disk::ReadOnly, true},
                      TargetCase{"CopyOntoADiskWithRoom", Disk::Roomy, false},
                      TargetCase{"MoveOntoADiskWithRoom", Disk::Roomy, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmallDiskFolder, AFolderTreeThatDoesNotFitLeavesNothing) {
    TempHome home;
    SmallDisk disk(home.file("disk"), "4m");
    if (!disk.mounted()) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    ASSERT_TRUE(disk.leaveFree(256 << 10));
    std::filesystem::create_directories(home.file("show/parts"));
    home.writeText("show/notes.txt", "notes");
    std::ofstream(home.file("show/parts/take.aiff"), std::ios::binary) << std::string(1 << 20, 'b');
    EXPECT_FALSE(fm::copyItem(home.file("show"), disk.path() + "/show"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "only the filler is there";
}

} // namespace
