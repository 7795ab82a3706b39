// The volume watcher on a scripted mount table: mounts and unmounts become did-mount and
// did-unmount notifications on the main thread; the reader of the kernel's table takes its
// mount points from the text.

#include "AppKit/VolumeWatcher.h"
#include "AppKit/MountTable.h"
#include "VolumeEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

using AppKit::kWorkspaceDidMountNotification;
using AppKit::kWorkspaceDidUnmountNotification;
using Event = VolumeEvents::Event;
using Points = std::vector<std::string>;

// The test's side of a scripted table: the points it lists and the signal of a change.
struct Script {
    std::mutex lock;
    Points points;
    int signal = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~Script() { ::close(signal); }
    // The table lists these points from now on and says that it changed.
    void change(Points now) {
        {
            std::lock_guard guard(lock);
            points = std::move(now);
        }
        const std::uint64_t one = 1;
        EXPECT_EQ(::write(signal, &one, sizeof one), ssize_t(sizeof one));
    }
};

class ScriptedMountTable : public AppKit::MountTable {
public:
    explicit ScriptedMountTable(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    int changeDescriptor() const override { return script_->signal; }
    short changeEvents() const override { return POLLIN; }
    Points mountPoints() override {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t drained = ::read(script_->signal, &count, sizeof count);
        std::lock_guard guard(script_->lock);
        return script_->points;
    }

private:
    std::shared_ptr<Script> script_;
};

class VolumeWatcherTest : public ::testing::Test {
protected:
    void watch(Points initial) {
        script->points = std::move(initial);
        watcher = std::make_unique<AppKit::VolumeWatcher>(
            std::make_unique<ScriptedMountTable>(script), center, Foundation::RunLoop::main());
    }
    void TearDown() override {
        watcher.reset();
        // Work the watcher handed over and nobody served is dropped now, not in a later test.
        Foundation::RunLoop::main().runMode(Foundation::RunLoopMode::Default,
                                            Foundation::RunLoop::main().now());
    }

    std::shared_ptr<Script> script = std::make_shared<Script>();
    Foundation::NotificationCenter center;
    VolumeEvents events{center};
    std::unique_ptr<AppKit::VolumeWatcher> watcher;
};

struct ChangeCase {
    const char* name;
    Points before;
    Points after;
    std::vector<Event> posted; // unmounts first, each list in the table's order
};

class VolumeChange : public VolumeWatcherTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(VolumeChange, PostsOneNotificationPerMountPointThatCameOrWent) {
    const ChangeCase& c = GetParam();
    watch(c.before);
    script->change(c.after);
    EXPECT_EQ(events.waitFor(c.posted.size()), c.posted);
    EXPECT_TRUE(events.postedOnMainThread());
}

INSTANTIATE_TEST_SUITE_P(
    Tables, VolumeChange,
    ::testing::Values(ChangeCase{"Mount",
                                 {"/", "/home"},
                                 {"/", "/home", "/media/Pod"},
                                 {{kWorkspaceDidMountNotification, "/media/Pod"}}},
                      ChangeCase{"Unmount",
                                 {"/", "/media/Pod", "/home"},
                                 {"/", "/home"},
                                 {{kWorkspaceDidUnmountNotification, "/media/Pod"}}},
                      ChangeCase{"SeveralAtOnce",
                                 {"/", "/media/Old"},
                                 {"/", "/media/A", "/media/B"},
                                 {{kWorkspaceDidUnmountNotification, "/media/Old"},
                                  {kWorkspaceDidMountNotification, "/media/A"},
                                  {kWorkspaceDidMountNotification, "/media/B"}}},
                      ChangeCase{"BlankInPath",
                                 {"/"},
                                 {"/", "/media/My Pod"},
                                 {{kWorkspaceDidMountNotification, "/media/My Pod"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VolumeWatcherTest, ChangeThatKeepsEveryPointPostsNothing) {
    watch({"/", "/home"});
    script->change({"/home", "/"});
    script->change({"/home", "/", "/media/Pod"});
    // Handed-over work is served in order: a notification of the first change would come first.
    EXPECT_EQ(events.waitFor(1),
              (std::vector<Event>{{kWorkspaceDidMountNotification, "/media/Pod"}}));
}

TEST_F(VolumeWatcherTest, MountThenUnmountArriveInOrder) {
    watch({"/"});
    script->change({"/", "/media/Pod"});
    ASSERT_EQ(events.waitFor(1).size(), 1u);
    script->change({"/"});
    EXPECT_EQ(events.waitFor(2),
              (std::vector<Event>{{kWorkspaceDidMountNotification, "/media/Pod"},
                                  {kWorkspaceDidUnmountNotification, "/media/Pod"}}));
}

TEST_F(VolumeWatcherTest, WorkLeftByAGoneWatcherPostsNothing) {
    watch({"/"});
    script->change({"/", "/media/Pod"});
    // Once the thread has read the change (the signal is drained), the handed-over work waits
    // in the loop; the watcher goes before the loop serves it.
    pollfd pending{script->signal, POLLIN, 0};
    while (::poll(&pending, 1, 0) == 1) {
        std::this_thread::yield();
    }
    watcher.reset();
    Foundation::RunLoop::main().runMode(Foundation::RunLoopMode::Default,
                                        Foundation::RunLoop::main().now());
    EXPECT_TRUE(events.waitFor(0).empty());
}

// Lines of /proc/self/mountinfo and the mount points read from them.
struct MountInfoCase {
    const char* name;
    std::string text;
    Points points;
};

class MountInfoText : public ::testing::TestWithParam<MountInfoCase> {};

TEST_P(MountInfoText, GivesTheMountPoints) {
    EXPECT_EQ(AppKit::parseMountInfo(GetParam().text), GetParam().points);
}

const std::string kRoot = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";

INSTANTIATE_TEST_SUITE_P(
    Lines, MountInfoText,
    ::testing::Values(
        MountInfoCase{"Plain",
                      kRoot + "46 22 0:41 / /media/Pod rw,nosuid - vfat /dev/sdb1 rw\n",
                      {"/", "/media/Pod"}},
        MountInfoCase{"OctalEscapes",
                      "46 22 0:41 / /media/My\\040Pod\\134x rw - vfat /dev/sdb1 rw\n",
                      {"/media/My Pod\\x"}},
        MountInfoCase{"EscapeCutShortStaysAsItIs",
                      "46 22 0:41 / /media/a\\04 rw - tmpfs t rw",
                      {"/media/a\\04"}},
        MountInfoCase{"NulInPathSkipped",
                      "46 22 0:41 / /media/a\\000b rw - tmpfs t rw\n" +
                          std::string("46 22 0:41 / /x\0y rw - tmpfs t rw\n", 34) + kRoot,
                      {"/"}},
        MountInfoCase{"NoTrailingNewline", "46 22 0:41 / /mnt rw - tmpfs t rw", {"/mnt"}},
        MountInfoCase{"ListedTwiceKeptOnce", kRoot + kRoot, {"/"}},
        MountInfoCase{"MalformedLinesSkipped",
                      "garbage\n\n1 2 3 4\n1 2 3 4 relative rw - x y z\n" + kRoot,
                      {"/"}},
        MountInfoCase{"OverlongLineSkipped",
                      "46 22 0:41 / /" + std::string(AppKit::kMaxMountInfoLine, 'a') +
                          " rw - tmpfs t rw\n" + kRoot,
                      {"/"}},
        MountInfoCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MountInfoLimit, ReadsNoMoreThanTheMostMountPoints) {
    std::string text;
    for (std::size_t i = 0; i <= AppKit::kMaxMountPoints; ++i)
        text += "1 1 0:1 / /m/" + std::to_string(i) + " rw - tmpfs t rw\n";
    EXPECT_EQ(AppKit::parseMountInfo(text).size(), AppKit::kMaxMountPoints);
}

TEST(SystemMountTable, ListsTheRootAndSignalsOnlyOnChange) {
    auto table = AppKit::systemMountTable();
    const Points points = table->mountPoints();
    EXPECT_NE(std::find(points.begin(), points.end(), "/"), points.end());
    ASSERT_GE(table->changeDescriptor(), 0);
    // The table is always readable; without a mount or unmount its change event stays quiet.
    pollfd quiet{table->changeDescriptor(), table->changeEvents(), 0};
    EXPECT_EQ(::poll(&quiet, 1, 0), 0);
}

} // namespace
