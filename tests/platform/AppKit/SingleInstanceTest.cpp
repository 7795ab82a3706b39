#include "AppKitTestSupport.h"

#include "AppKit/InstanceMessage.h"
#include "AppKit/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace AppKit;

namespace {

class SingleInstanceTest : public testing::Test, protected AppFixtureBase {
protected:
    // Lets Qt deliver until done() answers true or the seconds have passed; answers done().
    static bool deliverUntil(const std::function<bool()>& done, double seconds) {
        const auto giveUp =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < giveUp) {
            spinUntil(done, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsFilesToTheFirst) {
    SingleInstance first("sonarel-test");
    std::vector<std::vector<std::string>> received;
    ASSERT_EQ(first.claim({}, [&](const auto& files) { received.push_back(files); }),
              SingleInstance::Result::Primary);

    SingleInstance second("sonarel-test");
    EXPECT_EQ(second.claim({"/music/a.snrl", "/music/b c.snrl"}, {}),
              SingleInstance::Result::HandedOver);
    EXPECT_TRUE(spinUntil([&] { return !received.empty(); }));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (std::vector<std::string>{"/music/a.snrl", "/music/b c.snrl"}));
    EXPECT_EQ(first.socketPath().rfind(home.path() + "/run/sonarel-test-", 0), 0u)
        << first.socketPath();
}

// The claim is a lock in the home, so a start whose environment names no runtime folder (a
// cron job, an ssh session) still finds the copy that listens in one.
TEST_F(SingleInstanceTest, AStartWithoutARuntimeFolderFindsTheFirst) {
    SingleInstance first("sonarel-test");
    std::vector<std::vector<std::string>> received;
    ASSERT_EQ(first.claim({}, [&](const auto& files) { received.push_back(files); }),
              SingleInstance::Result::Primary);
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    SingleInstance second("sonarel-test");
    const auto result = second.claim({"/music/a.snrl"}, {});
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(result, SingleInstance::Result::HandedOver);
    EXPECT_TRUE(spinUntil([&] { return !received.empty(); }));
}

TEST_F(SingleInstanceTest, AStaleSocketFromACrashedStartIsTakenOver) {
    std::string path;
    {
        SingleInstance crashed("sonarel-test");
        ASSERT_EQ(crashed.claim({}, {}), SingleInstance::Result::Primary);
        path = crashed.socketPath();
    }
    // A socket file nobody listens on, as a killed process leaves it.
    QLocalServer leftover;
    leftover.listen(QString::fromStdString(path));
    leftover.close();
    SingleInstance next("sonarel-test");
    EXPECT_EQ(next.claim({}, {}), SingleInstance::Result::Primary);
}

// A live holder of the claim that cannot be reached (it listens nowhere, or its socket went):
// the start fails instead of becoming a second copy beside it.
TEST_F(SingleInstanceTest, AHolderThatDoesNotAnswerFailsTheStart) {
    SingleInstance first("sonarel-test");
    ASSERT_EQ(first.claim({}, {}), SingleInstance::Result::Primary);
    ASSERT_EQ(::unlink(first.socketPath().c_str()), 0);
    SingleInstance second("sonarel-test");
    EXPECT_EQ(second.claim({"/music/a.snrl"}, {}), SingleInstance::Result::Failed);
    EXPECT_FALSE(second.failure().empty());
}

TEST_F(SingleInstanceTest, TheLockLivesInAFolderOnlyTheUserCanEnter) {
    const std::string folder = home.path() + "/cache/sonarel-test";
    ::mkdir(home.file("cache").c_str(), 0755);
    ::mkdir(folder.c_str(), 0777);           // the user's own, opened up: closed again
    ::chmod(home.file("run").c_str(), 0755); // open to others: not used for the socket
    SingleInstance instance("sonarel-test");
    ASSERT_EQ(instance.claim({}, {}), SingleInstance::Result::Primary);
    EXPECT_EQ(instance.socketPath(), folder + "/instance.sock");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SingleInstanceTest, ALinkInPlaceOfTheLockFolderFailsTheClaim) {
    ::mkdir(home.file("cache").c_str(), 0700);
    ::mkdir(home.file("elsewhere").c_str(), 0700);
    ASSERT_EQ(::symlink(home.file("elsewhere").c_str(), home.file("cache/sonarel-test").c_str()),
              0);
    SingleInstance instance("sonarel-test");
    EXPECT_EQ(instance.claim({}, {}), SingleInstance::Result::Failed);
    EXPECT_FALSE(instance.failure().empty());
}

// Connections that send nothing hold their place a short while only, and more than the socket
// serves are closed at once: the socket stays, and a later start's files arrive.
TEST_F(SingleInstanceTest, IdleConnectionsDoNotShutOutALaterStart) {
    SingleInstance first("sonarel-test");
    std::vector<std::vector<std::string>> received;
    ASSERT_EQ(first.claim({}, [&](const auto& files) { received.push_back(files); }),
              SingleInstance::Result::Primary);
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 3 * SingleInstance::kMaxConnections; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(QString::fromStdString(first.socketPath()));
    }
    auto allClosed = [&] {
        for (const auto& socket : idle) {
            if (socket->state() != QLocalSocket::UnconnectedState) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(deliverUntil(allClosed, 3.0 * SingleInstance::kConnectionMs / 1000));
    EXPECT_EQ(::access(first.socketPath().c_str(), F_OK), 0);
    SingleInstance second("sonarel-test");
    EXPECT_EQ(second.claim({"/music/a.snrl"}, {}), SingleInstance::Result::HandedOver);
    EXPECT_TRUE(deliverUntil([&] { return !received.empty(); }, 5.0));
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"/music/a.snrl"}}));
}

TEST_F(SingleInstanceTest, TheApplicationObjectOpensHandedFilesThroughItsDelegate) {
    struct Opener : ApplicationDelegate {
        std::vector<std::string> opened;
        bool openFile(Application&, const std::string& path) override {
            opened.push_back(path);
            return true;
        }
    } opener;
    app->setDelegate(&opener);
    ASSERT_EQ(app->becomeSingleInstance("sonarel-app"), SingleInstance::Result::Primary);
    SingleInstance later("sonarel-app");
    EXPECT_EQ(later.claim({"/x/session.snrl"}, {}), SingleInstance::Result::HandedOver);
    EXPECT_TRUE(spinUntil([&] { return !opener.opened.empty(); }));
    EXPECT_EQ(opener.opened, std::vector<std::string>{"/x/session.snrl"});
}

struct MessageCase {
    const char* name;
    std::string bytes;
    std::optional<std::vector<std::string>> paths;
};

class InstanceMessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(InstanceMessageTest, DecodesOnlyWholeWellFormedMessages) {
    EXPECT_EQ(InstanceMessage::decode(GetParam().bytes), GetParam().paths);
}

using namespace std::string_literals;
INSTANTIATE_TEST_SUITE_P(
    Messages, InstanceMessageTest,
    testing::Values(
        MessageCase{"NoFiles", "OPEN\0"s, std::vector<std::string>{}},
        MessageCase{"TwoFiles", "OPEN\0/a\0/b c\0"s, std::vector<std::string>{"/a", "/b c"}},
        MessageCase{"Relative", "OPEN\0a\0"s, std::nullopt},
        MessageCase{"Empty", "OPEN\0\0"s, std::nullopt},
        MessageCase{"Unterminated", "OPEN\0/a"s, std::nullopt},
        MessageCase{"WrongHeader", "SHUT\0/a\0"s, std::nullopt},
        MessageCase{"Nothing", ""s, std::nullopt},
        MessageCase{"TooLong", "OPEN\0/"s + std::string(4096, 'a') + "\0"s, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstanceMessage, EncodingRoundTripsAndRefusesWhatDecodingWould) {
    std::vector<std::string> paths = {"/home/u/a.snrl", "/tmp/with\nnewline"};
    auto bytes = InstanceMessage::encode(paths);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(InstanceMessage::decode(*bytes), paths);
    EXPECT_FALSE(InstanceMessage::encode({"relative"}));
    EXPECT_FALSE(
        InstanceMessage::encode(std::vector<std::string>(InstanceMessage::kMaxPaths + 1, "/a")));
    auto full = InstanceMessage::encode(std::vector<std::string>(InstanceMessage::kMaxPaths, "/a"));
    ASSERT_TRUE(full);
    EXPECT_FALSE(InstanceMessage::decode(*full + "/a"s + '\0')) << "one path too many";
}

} // namespace
