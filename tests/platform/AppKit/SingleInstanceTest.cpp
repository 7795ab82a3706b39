#include "AppKitTestSupport.h"

#include "AppKit/InstanceMessage.h"
#include "AppKit/SingleInstance.h"

#include <QLocalServer>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace AppKit;

namespace {

class SingleInstanceTest : public testing::Test, protected AppFixtureBase {
protected:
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
    EXPECT_EQ(first.socketPath(), home.path() + "/run/sonarel-test.instance");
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

TEST_F(SingleInstanceTest, WithoutAPrivateRuntimeFolderAFolderOfTheUserIsMade) {
    ::chmod(home.file("run").c_str(), 0755); // open to others: not used
    SingleInstance instance("sonarel-test");
    ASSERT_EQ(instance.claim({}, {}), SingleInstance::Result::Primary);
    std::string folder = home.path() + "/tmp/sonarel-test-" + std::to_string(::getuid());
    EXPECT_EQ(instance.socketPath(), folder + "/sonarel-test.instance");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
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
    ASSERT_TRUE(app->becomeSingleInstance("sonarel-app"));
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
