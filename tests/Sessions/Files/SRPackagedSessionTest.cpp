#include "Sessions/Files/SRPackagedSession.h"

#include "Foundation/KeyedArchiver.h"
#include "Foundation/KeyedUnarchiver.h"
#include "Foundation/Value.h"
#include "SessionFilesTestSupport.h"
#include "tests/SessionModel/SessionTestSupport.h"
#include "tests/platform/Foundation/TempHome.h"

#include <gtest/gtest.h>

using filestest::hasKey;
using filestest::writeFile;
using Foundation::Bytes;
using Foundation::Error;
using Foundation::FileWrapper;
using Foundation::KeyedArchiver;

namespace {

class PackagedSessionTest : public testing::Test {
protected:
    void SetUp() override {
        SRPackagedSession::registerArchiveClass();
        session.setDesc(std::string("Morning show"));
        session.setSessionID(42);
        session.setPreProcessor(home.file("pre.txt"));
        session.setPostProcessor(home.file("post.sh"));
        writeFile(home.file("pre.txt"), "pre contents");
        writeFile(home.file("post.sh"), "post contents");
    }

    // The package of the session with the include flags, written and read back.
    std::shared_ptr<SRPackagedSession> sentPackage(bool pre, bool post) {
        auto package = SRPackagedSession::initWithSession(session);
        EXPECT_TRUE(package);
        package->setIncludePreprocessor(pre);
        package->setIncludePostprocessor(post);
        return SRPackagedSession::packageWithData(KeyedArchiver::archivedData(*package));
    }

    TempHome home;
    SRSession session;
};

TEST_F(PackagedSessionTest, NewPackageHasTheSessionsFieldsAndNoWrappers) {
    auto package = SRPackagedSession::initWithSession(session);
    ASSERT_TRUE(package);
    EXPECT_EQ(package->className(), "SRPackagedSession");
    EXPECT_EQ(package->sessionDesc(), session.sessionDesc());
    EXPECT_EQ(package->sessionID(), 42u);
    EXPECT_FALSE(package->includePreprocessor());
    EXPECT_FALSE(package->includePostprocessor());
    EXPECT_FALSE(package->preProcFile());

    // Written without the flags, neither processor travels although both exist.
    const Bytes archive = KeyedArchiver::archivedData(*package);
    EXPECT_FALSE(hasKey(archive, "PreProcFileWrap"));
    EXPECT_FALSE(hasKey(archive, "PostProcFileWrap"));
    EXPECT_TRUE(hasKey(archive, "FormatVersion"));
}

struct IncludeCase {
    const char* name;
    bool pre;
    bool post;
};

class PackageIncludeTest : public PackagedSessionTest,
                           public testing::WithParamInterface<IncludeCase> {};

TEST_P(PackageIncludeTest, CarriesExactlyTheIncludedProcessors) {
    const IncludeCase c = GetParam();
    auto received = sentPackage(c.pre, c.post);
    ASSERT_TRUE(received);
    EXPECT_EQ(bool(received->preProcFile()), c.pre);
    EXPECT_EQ(bool(received->postProcFile()), c.post);
    if (c.pre) {
        const Bytes contents = received->preProcFile()->regularFileContents();
        EXPECT_EQ(std::string(contents.begin(), contents.end()), "pre contents");
    }
    // The flags are never read back.
    EXPECT_FALSE(received->includePreprocessor());
    EXPECT_FALSE(received->includePostprocessor());
}

INSTANTIATE_TEST_SUITE_P(Flags, PackageIncludeTest,
                         testing::Values(IncludeCase{"Neither", false, false},
                                         IncludeCase{"PreOnly", true, false},
                                         IncludeCase{"PostOnly", false, true},
                                         IncludeCase{"Both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PackagedSessionTest, IncludedProcessorThatCannotBeReadIsLeftOut) {
    session.setPreProcessor(home.file("gone.txt"));
    session.setPostProcessor(std::string("http://example.invalid/script"));
    auto package = SRPackagedSession::initWithSession(session);
    ASSERT_TRUE(package);
    package->setPreProcessor(home.file("gone.txt"));
    package->setIncludePreprocessor(true);
    package->setIncludePostprocessor(true);
    const Bytes archive = KeyedArchiver::archivedData(*package);
    EXPECT_FALSE(hasKey(archive, "PreProcFileWrap"));
    EXPECT_FALSE(hasKey(archive, "PostProcFileWrap"));
}

TEST_F(PackagedSessionTest, ReceivedPackageKeepsTheSendersProcessorNames) {
    auto package = SRPackagedSession::initWithSession(session);
    ASSERT_TRUE(package);
    package->setIncludePreprocessor(true);
    const Bytes archive = KeyedArchiver::archivedData(*package);
    // On the receiver's disk the sender's paths name nothing.
    std::remove(home.file("pre.txt").c_str());
    std::remove(home.file("post.sh").c_str());

    auto received = SRPackagedSession::packageWithData(archive);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->preProcessor(), home.file("pre.txt"));
    EXPECT_EQ(received->postProcessor(), home.file("post.sh"));
    EXPECT_TRUE(received->preProcFile());
    // The plain session drops paths that name nothing, as any session read does.
    auto plain = SRPackagedSession::initWithPackagedSession(*received);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->preProcessor(), std::string());
}

TEST_F(PackagedSessionTest, PlainSessionOfAPackageHasNoIDAndNoWrappers) {
    auto package = sentPackage(true, true);
    ASSERT_TRUE(package);
    package->setIncludePreprocessor(true);
    auto plain = SRPackagedSession::initWithPackagedSession(*package);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->className(), "SRSession");
    EXPECT_FALSE(std::dynamic_pointer_cast<SRPackagedSession>(plain));
    EXPECT_EQ(plain->sessionID(), 0u);
    EXPECT_FALSE(hasKey(plain->data(), "PreProcFileWrap"));
    // Every other archived field is equal.
    auto expected = SRSession::sessionWithData(session.data());
    expected->setSessionID(0);
    EXPECT_EQ(plain->data(), expected->data());
}

TEST_F(PackagedSessionTest, ConversionsLeaveTheReaderAsItWas) {
    ASSERT_TRUE(SRPackagedSession::initWithSession(session));
    auto package = SRPackagedSession::initWithSession(session);
    ASSERT_TRUE(SRPackagedSession::initWithPackagedSession(*package));

    auto plain = SRSession::sessionWithData(session.data());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->className(), "SRSession");
    auto again = SRPackagedSession::packageWithData(KeyedArchiver::archivedData(*package));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->className(), "SRPackagedSession");
    // A plain session archive is not a package.
    Error error;
    EXPECT_FALSE(SRPackagedSession::packageWithData(session.data(), &error));
    EXPECT_EQ(error.code, Error::WrongType);
}

// --- packages from outside ---

std::shared_ptr<FileWrapper> file(const std::string& name) {
    return FileWrapper::regularFile(name, Bytes{'x'});
}

std::shared_ptr<FileWrapper> folderOf(const std::string& name,
                                      std::vector<std::shared_ptr<FileWrapper>> children) {
    return FileWrapper::folder(name, std::move(children));
}

// Two folders per level, each holding both folders of the next level: small in the archive,
// 2^depth items once unfolded on disk.
std::shared_ptr<FileWrapper> doublingTree(int depth) {
    std::vector<std::shared_ptr<FileWrapper>> level{file("a"), file("b")};
    for (int i = 0; i < depth; ++i)
        level = {folderOf("a", level), folderOf("b", level)};
    return folderOf("x.app", level);
}

struct HostileCase {
    const char* name;
    std::function<Bytes(filestest::CraftedPackage&)> archive;
    Error::Code code;
};

class HostilePackageTest : public PackagedSessionTest,
                           public testing::WithParamInterface<HostileCase> {};

TEST_P(HostilePackageTest, GivesNoPackageAndAnError) {
    filestest::CraftedPackage crafted;
    crafted.setPreProcessor(std::string("/Users/someone/x.app"));
    Error error;
    EXPECT_FALSE(SRPackagedSession::packageWithData(GetParam().archive(crafted), &error));
    EXPECT_EQ(error.code, GetParam().code) << error.message;
}

Bytes archived(filestest::CraftedPackage& p) {
    return KeyedArchiver::archivedData(p);
}

INSTANTIATE_TEST_SUITE_P(
    Outside, HostilePackageTest,
    testing::Values(
        HostileCase{"AbsoluteLink",
                    [](auto& p) {
                        p.pre = folderOf("x.app", {FileWrapper::symbolicLink("l", "/etc")});
                        return archived(p);
                    },
                    Error::InvalidArgument},
        HostileCase{"LinkClimbingOut",
                    [](auto& p) {
                        p.pre = folderOf(
                            "x.app",
                            {folderOf("Contents", {FileWrapper::symbolicLink("l", "../../y")})});
                        return archived(p);
                    },
                    Error::InvalidArgument},
        HostileCase{"TopLevelLink",
                    [](auto& p) {
                        p.pre = FileWrapper::symbolicLink("x.app", "y");
                        return archived(p);
                    },
                    Error::InvalidArgument},
        HostileCase{"UnfoldsTooLarge",
                    [](auto& p) {
                        p.pre = doublingTree(20);
                        return archived(p);
                    },
                    Error::LimitExceeded},
        HostileCase{"WrapperWithoutProcessor",
                    [](auto& p) {
                        p.pre = file("x");
                        p.setPreProcessor(std::string());
                        return archived(p);
                    },
                    Error::InvalidArgument},
        HostileCase{"BadWrapperName",
                    [](auto& p) {
                        p.pre = file("evil");
                        return sessiontest::editedArchiveObjects(
                            archived(p), [](Foundation::Dictionary&, Foundation::Array& objects) {
                                for (auto& v : objects)
                                    if (v.string() && *v.string() == "evil")
                                        v = Foundation::Value("..");
                            });
                    },
                    Error::InvalidArgument},
        HostileCase{"WrongVersion",
                    [](auto& p) {
                        return sessiontest::withValue(archived(p), "FormatVersion",
                                                      Foundation::Value(2));
                    },
                    Error::DamagedData},
        HostileCase{"Truncated",
                    [](auto& p) {
                        Bytes b = archived(p);
                        b.resize(b.size() / 2);
                        return b;
                    },
                    Error::DamagedData}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PackagedSessionTest, LinksThatStayInsideAreKept) {
    filestest::CraftedPackage crafted;
    crafted.setPreProcessor(std::string("/Users/someone/x.app"));
    crafted.pre = folderOf(
        "x.app",
        {folderOf("Contents", {FileWrapper::symbolicLink("Current", "../Contents/A"), file("A")})});
    auto package = SRPackagedSession::packageWithData(KeyedArchiver::archivedData(crafted));
    ASSERT_TRUE(package);
    ASSERT_TRUE(package->preProcFile());
    EXPECT_EQ(package->preProcFile()->preferredFilename(), "x.app");
}

} // namespace
