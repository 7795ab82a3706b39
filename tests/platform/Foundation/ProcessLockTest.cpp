// The lock a running process holds on a file: taken by one holder at a time, free again when
// its holder goes, with the text it leaves for others; and folders only the user can enter.
#include "Foundation/ProcessLock.h"

#include "TempHome.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Foundation::ProcessLock;

namespace {

TEST(ProcessLock, OneHolderAtATimeAndFreeWhenItGoes) {
    TempHome home;
    const std::string path = home.file("claim.lock");
    {
        auto first = ProcessLock::tryLock(path);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(ProcessLock::isHeld(path));
        int error = 0;
        EXPECT_EQ(ProcessLock::tryLock(path, &error), nullptr);
        EXPECT_EQ(error, EWOULDBLOCK);
        ASSERT_TRUE(first->writeText("/run/socket"));
        ASSERT_TRUE(first->writeText("/run/s")); // replaced, not appended
        EXPECT_EQ(ProcessLock::readText(path, 64), std::optional<std::string>("/run/s"));
    }
    EXPECT_FALSE(ProcessLock::isHeld(path));
    EXPECT_NE(ProcessLock::tryLock(path), nullptr);
}

// A holder killed without a chance to let go leaves the lock free.
TEST(ProcessLock, AKilledHolderLeavesItFree) {
    TempHome home;
    const std::string path = home.file("claim.lock");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = ProcessLock::tryLock(path);
        char byte = lock ? 1 : 0;
        [[maybe_unused]] ssize_t n = ::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 1);
    EXPECT_TRUE(ProcessLock::isHeld(path));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(ProcessLock::isHeld(path));
    EXPECT_NE(ProcessLock::tryLock(path), nullptr);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(ProcessLock, NeverTakenThroughALink) {
    TempHome home;
    home.writeText("target", "x");
    ASSERT_EQ(::symlink(home.file("target").c_str(), home.file("claim.lock").c_str()), 0);
    EXPECT_EQ(ProcessLock::tryLock(home.file("claim.lock")), nullptr);
    EXPECT_EQ(home.readText("target"), "x");
}

TEST(ProcessLock, PrivateFoldersAreMadeClosedAndRefusedWhenNotTheUsers) {
    TempHome home;
    const std::string made = home.file("a/b/c");
    ASSERT_TRUE(Foundation::makePrivateFolder(made));
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::chmod(made.c_str(), 0755), 0);
    EXPECT_TRUE(Foundation::makePrivateFolder(made)); // the user's own: closed again
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::symlink(made.c_str(), home.file("link").c_str()), 0);
    EXPECT_FALSE(Foundation::makePrivateFolder(home.file("link")));
    home.writeText("file", "x");
    EXPECT_FALSE(Foundation::makePrivateFolder(home.file("file")));
    EXPECT_FALSE(Foundation::makePrivateFolder("relative/path"));
}

} // namespace
