// The workspace's centre on the kernel's mount table: mounting a small memory file system and
// unmounting it again posts did-mount and then did-unmount with its path (root only).

#include "AppKit/Workspace.h"
#include "VolumeEvents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class WorkspaceMounts : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sonarel-mounts-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        point = fs::canonical(pattern).string();
    }
    void TearDown() override {
        if (mounted)
            unmount();
        fs::remove(point);
    }
    bool mount() {
        mounted =
            std::system(("mount -t tmpfs -o size=1m sonarel_ws_test '" + point + "' 2>/dev/null")
                            .c_str()) == 0;
        return mounted;
    }
    void unmount() { mounted = std::system(("umount '" + point + "' 2>/dev/null").c_str()) != 0; }

    std::string point;
    bool mounted = false;
};

TEST_F(WorkspaceMounts, MountAndUnmountArePosted) {
    VolumeEvents events(AppKit::Workspace::notificationCenter());
    if (::geteuid() != 0 || !mount())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const auto ours = [this](const VolumeEvents::Event& e) { return e.second == point; };
    ASSERT_EQ(events.waitFor(1, ours),
              (std::vector<VolumeEvents::Event>{{AppKit::kWorkspaceDidMountNotification, point}}));
    unmount();
    ASSERT_FALSE(mounted);
    EXPECT_EQ(events.waitFor(2, ours), (std::vector<VolumeEvents::Event>{
                                           {AppKit::kWorkspaceDidMountNotification, point},
                                           {AppKit::kWorkspaceDidUnmountNotification, point}}));
    EXPECT_TRUE(events.postedOnMainThread());
}

} // namespace
