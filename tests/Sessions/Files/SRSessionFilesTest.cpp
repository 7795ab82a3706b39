#include "Sessions/Files/SRSessionFiles.h"

#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"
#include "Foundation/KeyedArchiver.h"
#include "Foundation/PropertyList.h"
#include "Foundation/Value.h"
#include "SessionFilesTestSupport.h"
#include "Sessions/Files/SRSessionFolders.h"
#include "Utils/SRAppServices.h"
#include "tests/platform/Foundation/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using filestest::HostCall;
using filestest::makeBundle;
using filestest::writeFile;
using Foundation::Bytes;
using Foundation::TypeAndCreator;
using Foundation::FileManager::fileExists;
using Foundation::FileManager::typeAndCreator;

namespace {

constexpr TypeAndCreator kSessionCodes{SRSessionFiles::kSessionFileType,
                                       SRSessionFiles::kSessionFileCreator};

class RecordingServices : public SRAppServices {
public:
    void logError(const std::string& title, const std::string& message) override {
        entries.push_back("error " + title + ": " + message);
    }
    void logWarning(const std::string& title, const std::string& message) override {
        entries.push_back("warning " + title + ": " + message);
    }
    void showLog() override { entries.push_back("showLog"); }
    std::vector<std::string> entries;
};

class SessionFilesTest : public testing::Test {
protected:
    SessionFilesTest() : defaults("test.sessionfiles"), files(defaults, host, &scheduler) {
        SRAppServices::setShared(&services);
    }
    ~SessionFilesTest() override { SRAppServices::setShared(nullptr); }

    std::string sessionsFolder() const { return SRSessionFolders::sessionsFolder(); }
    std::string processorsFolder() const { return SRSessionFolders::processorsFolder(); }

    // A session file written as the application writes one.
    std::string storedSession(const std::string& description) {
        auto session = std::make_shared<SRSession>();
        session->setDesc(description);
        EXPECT_EQ(files.saveSession(*session), 0);
        return *session->sessionFilePath();
    }

    TempHome home;
    Foundation::UserDefaults defaults;
    filestest::RecordingHost host;
    filestest::RecordingScheduler scheduler;
    RecordingServices services;
    SRSessionFiles files;
};

TEST_F(SessionFilesTest, CheckSaveDirMakesEveryFolder) {
    EXPECT_EQ(files.checkSaveDir(), 0);
    for (const auto& folder : {SRSessionFolders::saveFolder(), SRSessionFolders::supportFolder(),
                               sessionsFolder(), processorsFolder()})
        EXPECT_TRUE(Foundation::FileManager::isDirectory(folder)) << folder;
    EXPECT_EQ(processorsFolder(),
              Foundation::Folders::applicationSupportFolder() + "/Sonarel Pro/Sessions/Processors");
}

TEST_F(SessionFilesTest, FolderThatCannotBeMadeIsLoggedAndTheOthersAreTried) {
    // A file where the support folder should be.
    writeFile(SRSessionFolders::supportFolder(), "in the way");
    EXPECT_EQ(files.checkSaveDir(), 0);
    EXPECT_TRUE(Foundation::FileManager::isDirectory(SRSessionFolders::saveFolder()));
    ASSERT_FALSE(services.entries.empty());
    EXPECT_EQ(services.entries.front(),
              "error Unable to Create Directory: " + SRSessionFolders::supportFolder());
}

struct IDCase {
    const char* name;
    std::optional<std::int64_t> nextID; // the stored NextSessionID
    std::uint32_t sessionID;            // the session's own ID before saving
    std::uint32_t expectedID;
    const char* fileName;
    std::int64_t nextAfter;
};

class SessionIDTest : public SessionFilesTest, public testing::WithParamInterface<IDCase> {};

TEST_P(SessionIDTest, SavingNamesTheFileAfterTheID) {
    const IDCase c = GetParam();
    if (c.nextID)
        defaults.setObject(SRSessionFiles::kNextSessionIDKey, Foundation::Value(*c.nextID));
    SRSession session;
    session.setSessionID(c.sessionID);
    EXPECT_EQ(files.saveSession(session), 0);
    EXPECT_EQ(session.sessionID(), c.expectedID);
    const std::string path = sessionsFolder() + "/" + c.fileName;
    EXPECT_EQ(session.sessionFilePath(), path);
    EXPECT_EQ(typeAndCreator(path), kSessionCodes);
    EXPECT_EQ(defaults.integerForKey(SRSessionFiles::kNextSessionIDKey), c.nextAfter);
    auto back = SRSession::sessionWithData(*Foundation::FileManager::readFile(path, 1 << 20));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sessionID(), c.expectedID);
}

INSTANTIATE_TEST_SUITE_P(
    Counter, SessionIDTest,
    testing::Values(IDCase{"NoDefault", std::nullopt, 0, 1, "Sonarel_1.snrl", 2},
                    IDCase{"ZeroDefault", 0, 0, 1, "Sonarel_1.snrl", 2},
                    IDCase{"NegativeDefault", -5, 0, 1, "Sonarel_1.snrl", 2},
                    IDCase{"Hexadecimal", 26, 0, 26, "Sonarel_1A.snrl", 27},
                    IDCase{"HasAnID", 5, 0xBEEF, 0xBEEF, "Sonarel_BEEF.snrl", 5},
                    IDCase{"SkipsTimedRecordingID", 1000000, 0, 1000001, "Sonarel_F4241.snrl",
                           1000002}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionFilesTest, SessionWithAFilePathKeepsItWhenItsIDChanges) {
    SRSession session;
    files.saveSession(session);
    const std::string first = *session.sessionFilePath();
    session.setSessionID(99);
    files.saveSession(session);
    EXPECT_EQ(session.sessionFilePath(), first);
    EXPECT_FALSE(fileExists(sessionsFolder() + "/Sonarel_63.snrl"));
    EXPECT_EQ(
        SRSession::sessionWithData(*Foundation::FileManager::readFile(first, 1 << 20))->sessionID(),
        99u);
}

struct LoadCase {
    const char* name;
    const char* fileName;
    TypeAndCreator codes;
    bool loaded;
};

class LoadByCodesTest : public SessionFilesTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadByCodesTest, OnlyTheCodesMakeASessionFile) {
    const LoadCase c = GetParam();
    const std::string stored = storedSession("by codes");
    const std::string path = sessionsFolder() + "/" + c.fileName;
    if (stored != path) {
        ASSERT_TRUE(Foundation::FileManager::moveItem(stored, path));
    }
    Foundation::FileManager::setTypeAndCreator(path, c.codes);

    EXPECT_EQ(files.loadSessions(), 0);
    ASSERT_EQ(files.sessions().size(), c.loaded ? 1u : 0u);
    if (c.loaded) {
        EXPECT_EQ(files.sessions()[0]->sessionDesc(), "by codes");
        EXPECT_EQ(files.sessions()[0]->sessionFilePath(), path);
    }
    EXPECT_TRUE(files.loaded());
    EXPECT_EQ(host.calls, (std::vector<HostCall>{{"updateSessionsMenus", "", 0}}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadByCodesTest,
    testing::Values(LoadCase{"NamedWithCodes", "Sonarel_1.snrl", kSessionCodes, true},
                    LoadCase{"AnyNameWithCodes", "my recording set-up", kSessionCodes, true},
                    LoadCase{"InSubfolderWithCodes", "Processors/inner", kSessionCodes, true},
                    // A copy that lost its codes is known by its extension and content.
                    LoadCase{"NamedWithoutCodes", "Sonarel_1.snrl", {0, 0}, true},
                    LoadCase{"AnyExtensionWithoutCodes", "Sonarel_1.snrl.bak", {0, 0}, false},
                    LoadCase{
                        "PackageCodes",
                        "Sonarel_1.snrl",
                        {SRSessionFiles::kPackageFileType, SRSessionFiles::kSessionFileCreator},
                        false},
                    LoadCase{"OtherCreator",
                             "Sonarel_1.snrl",
                             {SRSessionFiles::kSessionFileType, 0x6F746872},
                             false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionFilesTest, ACopyWithoutCodesGetsThemBackWhenLoaded) {
    const std::string path = storedSession("copied");
    EXPECT_EQ(Foundation::FileManager::typeAndCreator(path), kSessionCodes);
    ASSERT_TRUE(Foundation::FileManager::setTypeAndCreator(path, {0, 0}));
    writeFile(sessionsFolder() + "/notes.snrl", "not a session");
    EXPECT_EQ(files.loadSessions(), 0);
    ASSERT_EQ(files.sessions().size(), 1u);
    EXPECT_EQ(files.sessions()[0]->sessionDesc(), "copied");
    EXPECT_EQ(Foundation::FileManager::typeAndCreator(path), kSessionCodes);
    EXPECT_TRUE(host.calls.size() == 1u); // no null alert for a text that only has the name
}

TEST_F(SessionFilesTest, ANewSessionNeverTakesTheFileOfAnother) {
    const std::string first = storedSession("first");
    EXPECT_EQ(first, sessionsFolder() + "/Sonarel_1.snrl");
    defaults.removeObject(SRSessionFiles::kNextSessionIDKey); // the counter starts again
    const std::string second = storedSession("second");
    EXPECT_EQ(second, sessionsFolder() + "/Sonarel_2.snrl");
    auto kept = SRSession::sessionWithData(*Foundation::FileManager::readFile(first, 1 << 20));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->sessionDesc(), "first");
    EXPECT_EQ(defaults.integerForKey(SRSessionFiles::kNextSessionIDKey), 3);
}

TEST_F(SessionFilesTest, LoadingTwiceReadsTheFolderOnce) {
    storedSession("first");
    EXPECT_EQ(files.loadSessions(), 0);
    storedSession("second");
    EXPECT_EQ(files.loadSessions(), 0);
    ASSERT_EQ(files.sessions().size(), 1u);
    EXPECT_EQ(files.sessions()[0]->sessionDesc(), "first");
}

TEST_F(SessionFilesTest, NoSessionsFolderLoadsNothingAndTriesAgain) {
    EXPECT_EQ(files.loadSessions(), 0);
    EXPECT_FALSE(files.loaded());
    EXPECT_TRUE(host.calls.empty());
}

// --- damaged session files ---

using Foundation::Array;
using Foundation::Dictionary;
using Foundation::Uid;
using Foundation::Value;

// A session archive with its object table edited: the root record and the list of objects.
Bytes editedSession(const std::function<void(Array& objects, Dictionary& root)>& edit) {
    auto archive = Foundation::PropertyList::fromBytes(SRSession().data());
    Array& objects = *archive->dictionary()->find("$objects")->array();
    const auto root = archive->dictionary()->find("$top")->dictionary()->find("root")->uid();
    edit(objects, *objects[root->index].dictionary());
    return *Foundation::PropertyList::toBytes(*archive, Foundation::PropertyListFormat::Binary);
}

Bytes sessionWithKey(const std::string& key, Value value) {
    return editedSession([&](Array&, Dictionary& root) { root.set(key, std::move(value)); });
}

// The manual equalizer's list of numbers, edited.
Bytes sessionWithEqualizer(
    const std::function<void(Array& objects, Array& members, std::size_t list)>& edit) {
    return editedSession([&](Array& objects, Dictionary& root) {
        const std::size_t list = root.find("ManualEQ")->uid()->index;
        edit(objects, *objects[list].dictionary()->find("NS.objects")->array(), list);
    });
}

Bytes truncatedSession() {
    Bytes bytes = SRSession().data();
    bytes.resize(bytes.size() / 2);
    return bytes;
}

struct DamagedSessionCase {
    const char* name;
    std::function<Bytes()> bytes;
};

class DamagedSessionFileTest : public SessionFilesTest,
                               public testing::WithParamInterface<DamagedSessionCase> {};

TEST_P(DamagedSessionFileTest, IsNamedInTheLogMovedAsideAndTheOthersLoad) {
    storedSession("good");
    const std::string bad = sessionsFolder() + "/Sonarel_2.snrl";
    const Bytes bytes = GetParam().bytes();
    ASSERT_TRUE(Foundation::FileManager::writeFileAtomically(bad, bytes));
    Foundation::FileManager::setTypeAndCreator(bad, kSessionCodes);

    EXPECT_EQ(files.loadSessions(), 0);
    ASSERT_EQ(files.sessions().size(), 1u);
    EXPECT_EQ(files.sessions()[0]->sessionDesc(), "good");
    EXPECT_FALSE(fileExists(bad));
    EXPECT_EQ(Foundation::FileManager::readFile(bad + ".damaged", 1 << 20), bytes);
    ASSERT_EQ(services.entries.size(), 1u);
    const std::string& entry = services.entries[0];
    const std::string opening =
        "error Damaged Session File: The session file " + bad + " cannot be read: ";
    EXPECT_EQ(entry.substr(0, opening.size()), opening);
    EXPECT_GT(entry.size(), opening.size() + std::string(". It was moved to ").size());
    EXPECT_NE(entry.find(". It was moved to " + bad + ".damaged."), std::string::npos) << entry;

    // The next launch finds nothing to report.
    services.entries.clear();
    SRSessionFiles again(defaults, host, &scheduler);
    EXPECT_EQ(again.loadSessions(), 0);
    EXPECT_EQ(again.sessions().size(), 1u);
    EXPECT_TRUE(services.entries.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedSessionFileTest,
    testing::Values(
        DamagedSessionCase{"Garbage",
                           [] { return Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c'}; }},
        DamagedSessionCase{"Truncated", truncatedSession},
        DamagedSessionCase{"ArchiveOfAnotherKind",
                           [] { return Foundation::KeyedArchiver::archivedData(Value("text")); }},
        DamagedSessionCase{"SessionIDOf1e300", [] { return sessionWithKey("SessionID", 1e300); }},
        DamagedSessionCase{"SessionIDNaN",
                           [] { return sessionWithKey("SessionID", std::nan("")); }},
        DamagedSessionCase{"SessionIDBeyond32Bits",
                           [] { return sessionWithKey("SessionID", std::int64_t(1) << 40); }},
        DamagedSessionCase{
            "GainInfinite",
            [] { return sessionWithKey("Gain", std::numeric_limits<double>::infinity()); }},
        DamagedSessionCase{"GainNaN", [] { return sessionWithKey("Gain", std::nan("")); }},
        DamagedSessionCase{"VersionAsText", [] { return sessionWithKey("FormatVersion", "1"); }},
        DamagedSessionCase{"DescriptionAsNumber", [] { return sessionWithKey("Description", 5); }},
        DamagedSessionCase{"EqualizerBandOf1e300",
                           [] {
                               return sessionWithEqualizer(
                                   [](Array& objects, Array& members, std::size_t) {
                                       objects.emplace_back(1e300);
                                       members[0] = Uid{objects.size() - 1};
                                   });
                           }},
        DamagedSessionCase{"EqualizerHoldingItself",
                           [] {
                               return sessionWithEqualizer(
                                   [](Array&, Array& members, std::size_t list) {
                                       members[0] = Uid{list};
                                   });
                           }}),
    [](const auto& info) { return std::string(info.param.name); });

// A session file far beyond what a session can be (100 MB) is reported once and set aside, so
// the next launch neither reads it nor tells it again.
TEST_F(SessionFilesTest, AFileTooLargeToBeASessionIsSetAsideAndToldOnce) {
    storedSession("good");
    const std::string big = sessionsFolder() + "/Sonarel_2.snrl";
    writeFile(big, "bplist00");
    std::filesystem::resize_file(big, 100u << 20); // sparse: no 100 MB written
    Foundation::FileManager::setTypeAndCreator(big, kSessionCodes);

    EXPECT_EQ(files.loadSessions(), 0);
    ASSERT_EQ(files.sessions().size(), 1u);
    EXPECT_FALSE(fileExists(big));
    EXPECT_EQ(std::filesystem::file_size(big + ".damaged"), 100u << 20);
    ASSERT_EQ(services.entries.size(), 1u);
    EXPECT_NE(services.entries[0].find("is too large"), std::string::npos) << services.entries[0];
    EXPECT_NE(services.entries[0].find(". It was moved to " + big + ".damaged."), std::string::npos)
        << services.entries[0];

    services.entries.clear();
    SRSessionFiles again(defaults, host, &scheduler);
    EXPECT_EQ(again.loadSessions(), 0);
    EXPECT_EQ(again.sessions().size(), 1u);
    EXPECT_TRUE(services.entries.empty());
}

// Something named as a session file that is no regular file: loading neither waits for a
// FIFO's writer nor reads a device without end; the entry is named once in the error log and
// left where it is (a device is never moved), and the other sessions load.
struct SpecialEntryCase {
    const char* name;
    void (*make)(const std::string& path);
};

class SpecialSessionEntryTest : public SessionFilesTest,
                                public testing::WithParamInterface<SpecialEntryCase> {};

TEST_P(SpecialSessionEntryTest, IsNamedAndLeftAlone) {
    storedSession("good");
    const std::string entry = sessionsFolder() + "/Special.snrl";
    GetParam().make(entry);

    EXPECT_EQ(files.loadSessions(), 0);
    ASSERT_EQ(files.sessions().size(), 1u);
    EXPECT_EQ(files.sessions()[0]->sessionDesc(), "good");
    EXPECT_TRUE(fileExists(entry, false));
    EXPECT_FALSE(fileExists(entry + ".damaged", false));
    ASSERT_EQ(services.entries.size(), 1u);
    const std::string& told = services.entries[0];
    EXPECT_EQ(told.rfind(
                  "error Damaged Session File: The session file " + entry + " cannot be read: ", 0),
              0u)
        << told;
    EXPECT_NE(told.find("is not a regular file."), std::string::npos) << told;
    EXPECT_EQ(told.find("moved"), std::string::npos) << told;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialSessionEntryTest,
    testing::Values(SpecialEntryCase{"Fifo",
                                     [](const std::string& path) {
                                         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                                     }},
                    SpecialEntryCase{"LinkToDevice",
                                     [](const std::string& path) {
                                         ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// A copy that lost its codes is still told by its name: one far too large, or a binary property
// list that gives no session, is a damaged session and set aside once; a file of that name
// that is no property list at all is someone else's and left alone, untold.
TEST_F(SessionFilesTest, AnUncodedCopyThatIsDamagedIsSetAsideOnce) {
    storedSession("good");
    const std::string big = sessionsFolder() + "/Big.snrl";
    writeFile(big, "bplist00");
    std::filesystem::resize_file(big, 100u << 20);
    const std::string cut = sessionsFolder() + "/Cut.snrl";
    const Bytes truncated = truncatedSession();
    ASSERT_TRUE(Foundation::FileManager::writeFileAtomically(cut, truncated));
    const std::string notes = sessionsFolder() + "/Notes.snrl";
    writeFile(notes, "my notes");

    EXPECT_EQ(files.loadSessions(), 0);
    ASSERT_EQ(files.sessions().size(), 1u);
    EXPECT_FALSE(fileExists(big));
    EXPECT_EQ(std::filesystem::file_size(big + ".damaged"), 100u << 20);
    EXPECT_FALSE(fileExists(cut));
    EXPECT_EQ(Foundation::FileManager::readFile(cut + ".damaged", 1 << 20), truncated);
    EXPECT_TRUE(fileExists(notes));
    ASSERT_EQ(services.entries.size(), 2u);
    for (const std::string& told : services.entries)
        EXPECT_NE(told.find("It was moved to "), std::string::npos) << told;

    services.entries.clear();
    SRSessionFiles again(defaults, host, &scheduler);
    EXPECT_EQ(again.loadSessions(), 0);
    EXPECT_EQ(again.sessions().size(), 1u);
    EXPECT_TRUE(services.entries.empty());
}

// A number its field holds but outside the field's range (a gain of -1 records silence, 200
// clips): the session loads with that number back at its default, the user is told once with
// the file and the key, and the file is written with it, so the next launch tells nothing.
TEST_F(SessionFilesTest, ANumberOutsideItsRangeIsPutBackToldOnceAndWritten) {
    const std::string path = sessionsFolder() + "/Sonarel_9.snrl";
    ASSERT_TRUE(Foundation::FileManager::createDirectory(sessionsFolder(), true));
    ASSERT_TRUE(Foundation::FileManager::writeFileAtomically(
        path, editedSession([](Array&, Dictionary& root) {
            root.set("Gain", Value(-1.0));
            root.set("TrimMethod", Value(9));
        }),
        kSessionCodes));

    EXPECT_EQ(files.loadSessions(), 0);
    ASSERT_EQ(files.sessions().size(), 1u);
    EXPECT_EQ(files.sessions()[0]->gain(), SRSession().gain());
    EXPECT_EQ(files.sessions()[0]->trimMethod(), 0u);
    ASSERT_EQ(services.entries.size(), 2u);
    EXPECT_EQ(services.entries[0],
              "warning Setting Reset: The setting \"Gain\" of " + path +
                  " held no number it can have, and is back to its default 50.");
    EXPECT_NE(services.entries[1].find("\"TrimMethod\""), std::string::npos);
    auto written = SRSession::sessionWithData(
        *Foundation::FileManager::readFile(path, SRSessionFiles::kMaxSessionFileBytes));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->gain(), SRSession().gain());

    services.entries.clear();
    SRSessionFiles again(defaults, host, &scheduler);
    EXPECT_EQ(again.loadSessions(), 0);
    EXPECT_EQ(again.sessions().size(), 1u);
    EXPECT_TRUE(services.entries.empty());
}

TEST_F(SessionFilesTest, DamagedFileBesideAnEarlierDamagedCopyKeepsBoth) {
    const std::string bad = sessionsFolder() + "/Sonarel_2.snrl";
    EXPECT_EQ(files.checkSaveDir(), 0);
    writeFile(bad + ".damaged", "earlier");
    writeFile(bad, "not an archive");
    Foundation::FileManager::setTypeAndCreator(bad, kSessionCodes);
    EXPECT_EQ(files.loadSessions(), 0);
    EXPECT_EQ(Foundation::FileManager::readFile(bad + ".damaged", 1 << 20),
              Bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    EXPECT_TRUE(fileExists(bad + ".2.damaged"));
    EXPECT_FALSE(fileExists(bad));
}

TEST_F(SessionFilesTest, SaveSessionsWritesEverySession) {
    for (const char* d : {"a", "b"}) {
        auto s = std::make_shared<SRSession>();
        s->setDesc(std::string(d));
        files.sessions().push_back(s);
    }
    EXPECT_EQ(files.saveSessions(), 0);
    EXPECT_EQ(typeAndCreator(sessionsFolder() + "/Sonarel_1.snrl"), kSessionCodes);
    EXPECT_EQ(typeAndCreator(sessionsFolder() + "/Sonarel_2.snrl"), kSessionCodes);
}

// The file as it stands on disk: which file it is, when it last changed, and what it holds.
struct FileState {
    ino_t inode = 0;
    std::int64_t modified = 0;
    std::string bytes;
    bool operator==(const FileState&) const = default;
};

FileState fileState(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return FileState{info.st_ino,
                     std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, bytes};
}

TEST_F(SessionFilesTest, OnlyAChangedSessionIsWrittenAgain) {
    const std::string same = storedSession("same");
    const std::string edited = storedSession("edited");
    // A launch reads the files and writes every session (as the refresh from the calendar
    // does at every launch).
    auto launch = [&] {
        auto files = std::make_unique<SRSessionFiles>(defaults, host, &scheduler);
        EXPECT_EQ(files->loadSessions(), 0);
        EXPECT_EQ(files->sessions().size(), 2u);
        return files;
    };
    EXPECT_EQ(launch()->saveSessions(), 0);
    const FileState sameBefore = fileState(same);
    const FileState editedBefore = fileState(edited);

    auto next = launch();
    for (const auto& session : next->sessions())
        if (session->sessionDesc() == "edited")
            session->setDesc(std::string("edited again"));
    EXPECT_EQ(next->saveSessions(), 0);
    EXPECT_EQ(fileState(same), sameBefore) << "an unchanged session file was written again";
    const FileState editedAfter = fileState(edited);
    EXPECT_NE(editedAfter.bytes, editedBefore.bytes);
    auto reread = SRSession::sessionWithData(*Foundation::FileManager::readFile(edited, 1 << 20));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->sessionDesc(), "edited again");
    EXPECT_EQ(next->saveSessions(), 0);
    EXPECT_EQ(fileState(edited), editedAfter) << "a session written once was written again";

    // A file changed on disk after it was read is written again, even with the same session:
    // here it lost its codes.
    ASSERT_TRUE(Foundation::FileManager::setTypeAndCreator(same, {0, 0}));
    EXPECT_EQ(next->saveSessions(), 0);
    EXPECT_EQ(Foundation::FileManager::typeAndCreator(same), kSessionCodes);
    EXPECT_NE(fileState(same).inode, sameBefore.inode);
    // And a file that is gone is written anew.
    ASSERT_EQ(std::remove(edited.c_str()), 0);
    EXPECT_EQ(next->saveSessions(), 0);
    EXPECT_EQ(fileState(edited).bytes, editedAfter.bytes);
}

// A file rewritten in place keeps its attributes, the mark of holding this program's archive
// among them: the mark vouches only for the bytes it was made for, and the file is compared in
// full, written as the program stores its session, then left alone.
TEST_F(SessionFilesTest, AFileRewrittenInPlaceIsComparedInFullOnce) {
    const std::string path = storedSession("marked");
    SRSession outside;
    outside.setDesc(std::string("from outside"));
    const auto xml = Foundation::PropertyList::toBytes(
        *Foundation::PropertyList::fromBytes(outside.data()), Foundation::PropertyListFormat::Xml);
    ASSERT_TRUE(xml);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(xml->data()), std::streamsize(xml->size()));
    }
    const FileState rewritten = fileState(path);
    auto launch = [&] {
        SRSessionFiles launched(defaults, host, &scheduler);
        EXPECT_EQ(launched.loadSessions(), 0);
        EXPECT_EQ(launched.sessions().size(), 1u);
        EXPECT_EQ(launched.saveSessions(), 0);
    };
    launch();
    const FileState stored = fileState(path);
    EXPECT_NE(stored.bytes, rewritten.bytes) << "the file was not written as the program stores it";
    const Foundation::Bytes bytes(stored.bytes.begin(), stored.bytes.end());
    Foundation::PropertyListFormat format{};
    EXPECT_TRUE(Foundation::PropertyList::fromBytes(bytes, nullptr, &format));
    EXPECT_EQ(format, Foundation::PropertyListFormat::Binary);
    const auto reread = SRSession::sessionWithData(bytes);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->sessionDesc(), "from outside");
    launch();
    EXPECT_EQ(fileState(path), stored) << "a file written in the program's form was written again";
}

// A file that holds the session in another layout than this program writes (another writer's
// key order, equal values stored twice, an object nothing refers to), as a restored backup or
// a synced folder brings it: the first launch that reads it does not write it, nor do later
// ones, until the session changes.
TEST_F(SessionFilesTest, AFileInAnotherLayoutIsNotWrittenUntilItsSessionChanges) {
    const std::string path = storedSession("from a backup");
    auto plist = Foundation::PropertyList::fromBytes(
        *Foundation::FileManager::readFile(path, SRSessionFiles::kMaxSessionFileBytes));
    plist->dictionary()->find("$objects")->array()->push_back(Value("unused"));
    const Bytes other =
        *Foundation::PropertyList::toBytes(*plist, Foundation::PropertyListFormat::Binary);
    // Copied without its attributes, as a backup restores it.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(Foundation::FileManager::writeFileAtomically(path, other));
    const FileState before = fileState(path);

    for (int launch = 0; launch < 2; ++launch) {
        SRSessionFiles launched(defaults, host, &scheduler);
        EXPECT_EQ(launched.loadSessions(), 0);
        ASSERT_EQ(launched.sessions().size(), 1u);
        EXPECT_EQ(launched.saveSessions(), 0);
        // A change that leaves the archive as it was writes nothing either.
        launched.sessions()[0]->setDesc(std::string("from a backup"));
        EXPECT_EQ(launched.saveSessions(), 0);
    }
    FileState after = fileState(path);
    EXPECT_EQ(after.inode, before.inode) << "a file holding its session was written again";
    EXPECT_EQ(after.bytes, before.bytes);

    SRSessionFiles changed(defaults, host, &scheduler);
    EXPECT_EQ(changed.loadSessions(), 0);
    changed.sessions()[0]->setDesc(std::string("changed"));
    EXPECT_EQ(changed.saveSessions(), 0);
    EXPECT_NE(fileState(path).bytes, before.bytes);
}

// A handle holding the bytes, for a setter that takes one.
Handle handleWith(const std::string& bytes) {
    Handle h = NewHandle(Size(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), *h);
    return h;
}

struct ChangeCase {
    const char* name;
    std::function<void(SRSession&)> change;
};

class ChangedSessionTest : public SessionFilesTest,
                           public testing::WithParamInterface<ChangeCase> {};

// Every way of changing a loaded session reaches its file, through a setter or through what
// the session hands out to be changed in place; the session beside it stays as it was.
TEST_P(ChangedSessionTest, IsWrittenAndAnUnchangedOneIsNot) {
    const std::string same = storedSession("same");
    const std::string edited = storedSession("edited");
    SRSessionFiles launched(defaults, host, &scheduler);
    ASSERT_EQ(launched.loadSessions(), 0);
    ASSERT_EQ(launched.sessions().size(), 2u);
    const FileState sameBefore = fileState(same);
    const FileState editedBefore = fileState(edited);
    EXPECT_EQ(launched.saveSessions(), 0);
    EXPECT_EQ(fileState(edited), editedBefore) << "an unchanged session was written";

    SRSession* changed = nullptr;
    for (const auto& session : launched.sessions())
        if (session->sessionDesc() == "edited")
            changed = session.get();
    ASSERT_NE(changed, nullptr);
    GetParam().change(*changed);
    EXPECT_EQ(launched.saveSessions(), 0);
    EXPECT_EQ(fileState(same), sameBefore) << "an unchanged session was written";
    const FileState editedAfter = fileState(edited);
    EXPECT_NE(editedAfter.bytes, editedBefore.bytes);
    const Foundation::Bytes written(editedAfter.bytes.begin(), editedAfter.bytes.end());
    EXPECT_EQ(Foundation::PropertyList::fromBytes(written),
              Foundation::PropertyList::fromBytes(changed->data()));
}

INSTANTIATE_TEST_SUITE_P(
    Setters, ChangedSessionTest,
    testing::Values(
        ChangeCase{"Text", [](SRSession& s) { s.setDesc(std::string("edited again")); }},
        ChangeCase{"Flag", [](SRSession& s) { s.setEnabled(!s.enabled()); }},
        ChangeCase{"Number", [](SRSession& s) { s.setGain(s.gain() + 1.0f); }},
        ChangeCase{"Date", [](SRSession& s) { s.setScheduledDate(Foundation::Date(86400.0)); }},
        ChangeCase{"Station", [](SRSession& s) { s.setStation(100.5f); }},
        ChangeCase{"Equalizer", [](SRSession& s) { s.setManualEQ(std::vector<float>(10, 3.0f)); }},
        ChangeCase{"SettingsRecord",
                   [](SRSession& s) {
                       AudioSettings settings = s.audioSettingsRecord();
                       settings.bitRate += 32;
                       s.setAudioSettings(settings);
                   }},
        ChangeCase{"SettingsContainer",
                   [](SRSession& s) { s.setAudioSettings(handleWith("other"), "aiff"); }},
        ChangeCase{"Cookie", [](SRSession& s) { s.setCookie(handleWith("cookie")); }},
        // Changed in place, with no setter.
        ChangeCase{"ExcludedDateAdded",
                   [](SRSession& s) {
                       if (!s.excludedDates())
                           s.setExcludedDates(std::make_shared<SRSession::DateList>());
                       s.excludedDates()->push_back(Foundation::Date(3600.0));
                   }},
        ChangeCase{"ContainerResizedInPlace",
                   [](SRSession& s) {
                       Handle container = s.audioSettingsForFormat("aiff");
                       SetHandleSize(container, GetHandleSize(container) + 4);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the processor safety test ---

struct SafetyCase {
    const char* name;
    std::function<std::optional<std::string>(const TempHome&)> make;
    bool safe;
};

class ProcIsSafeTest : public SessionFilesTest, public testing::WithParamInterface<SafetyCase> {};

TEST_P(ProcIsSafeTest, AnswersForEachKindOfProcessor) {
    EXPECT_EQ(SRSessionFiles::procIsSafe(GetParam().make(home)), GetParam().safe);
    // Lets the temporary home be removed after the locked-folder case.
    ::chmod(home.file("Locked.app").c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ProcIsSafeTest,
    testing::Values(SafetyCase{"PlainTextScript",
                               [](const TempHome& h) {
                                   writeFile(h.file("script.applescript"), "beep");
                                   return h.file("script.applescript");
                               },
                               true},
                    SafetyCase{"TildePath",
                               [](const TempHome& h) {
                                   writeFile(h.file("notes.txt"), "x");
                                   return std::string("~/notes.txt");
                               },
                               true},
                    SafetyCase{"AppletBundle",
                               [](const TempHome& h) {
                                   makeBundle(h.file("Applet.app"), "aplt");
                                   return h.file("Applet.app");
                               },
                               true},
                    SafetyCase{"ApplicationBundle",
                               [](const TempHome& h) {
                                   makeBundle(h.file("Editor.app"), "EdIt");
                                   return h.file("Editor.app");
                               },
                               false},
                    SafetyCase{"FolderWithoutInfo",
                               [](const TempHome& h) {
                                   Foundation::FileManager::createDirectory(h.file("plain"), true);
                                   return h.file("plain");
                               },
                               false},
                    SafetyCase{"FolderWithoutExecuteBits",
                               [](const TempHome& h) {
                                   makeBundle(h.file("Locked.app"), "EdIt");
                                   ::chmod(h.file("Locked.app").c_str(), 0600);
                                   return h.file("Locked.app");
                               },
                               false},
                    SafetyCase{"ExecutableTool",
                               [](const TempHome& h) {
                                   writeFile(h.file("tool"), "#!/bin/sh\n", 0755);
                                   return h.file("tool");
                               },
                               false},
                    SafetyCase{"MissingPath", [](const TempHome& h) { return h.file("nothing"); },
                               false},
                    SafetyCase{"Nil", [](const TempHome&) { return std::nullopt; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- sharing ---

TEST_F(SessionFilesTest, SharingLeavesOutAProcessorThatFailsTheSafetyTest) {
    SRSession session;
    makeBundle(home.file("Editor.app"), "EdIt");
    writeFile(home.file("after.txt"), "after");
    session.setPreProcessor(home.file("Editor.app"));
    session.setPostProcessor(home.file("after.txt"));

    SRSavePackageAccessory accessory;
    files.prepareShare(session, accessory);
    EXPECT_FALSE(accessory.preprocessorCheckbox().enabled);
    EXPECT_TRUE(accessory.postprocessorCheckbox().enabled);
    accessory.setPreprocessorOn(true);
    accessory.setPostprocessorOn(true);
    EXPECT_FALSE(accessory.includePreprocessor());

    const std::string path = home.file("Shared.snps");
    files.sharePanelDidEnd(SRSessionFiles::kOKReturnCode, &session, accessory, path);
    EXPECT_EQ(typeAndCreator(path), (TypeAndCreator{SRSessionFiles::kPackageFileType,
                                                    SRSessionFiles::kSessionFileCreator}));
    const Bytes archive = *Foundation::FileManager::readFile(path, 1 << 24);
    EXPECT_FALSE(filestest::hasKey(archive, "PreProcFileWrap"));
    EXPECT_TRUE(filestest::hasKey(archive, "PostProcFileWrap"));
}

TEST_F(SessionFilesTest, CancelledSharePanelWritesNothing) {
    SRSession session;
    SRSavePackageAccessory accessory;
    files.sharePanelDidEnd(0, &session, accessory, home.file("Shared.snps"));
    EXPECT_FALSE(fileExists(home.file("Shared.snps")));
}

// --- importing ---

class ImportTest : public SessionFilesTest {
protected:
    // A package as another user sends it, read back from its file.
    std::shared_ptr<SRPackagedSession> receivedPackage(const std::string& preProcessor) {
        SRSession sent;
        sent.setDesc(std::string("From a friend"));
        sent.setSessionID(3);
        sent.setSaveFilePath(std::string("/Users/friend/Music"));
        sent.setPreProcessor(preProcessor);
        auto package = SRPackagedSession::initWithSession(sent);
        package->setIncludePreprocessor(true);
        const std::string path = home.file("in.snps");
        files.savePackagedSession(*package, path);
        Foundation::FileManager::removeItem(preProcessor);
        return SRPackagedSession::packageWithContentsOfFile(path);
    }
    void expectRefusedLeavingNothing(const std::shared_ptr<SRPackagedSession>& package) {
        EXPECT_FALSE(files.openPackagedSession(package));
        EXPECT_TRUE(files.sessions().empty());
        EXPECT_EQ(*Foundation::FileManager::contentsOfDirectory(processorsFolder()),
                  std::vector<std::string>{});
        EXPECT_EQ(*Foundation::FileManager::contentsOfDirectory(sessionsFolder()),
                  std::vector<std::string>{"Processors"});
    }
    // A package whose pre-processor is an applet carrying the links (path inside it, text).
    std::shared_ptr<SRPackagedSession>
    appletPackageWithLinks(const std::vector<std::pair<std::string, std::string>>& links) {
        const std::string applet = home.file("sender/x.app");
        makeBundle(applet, "aplt");
        Foundation::FileManager::createDirectory(applet + "/sub", true);
        for (const auto& [where, text] : links)
            EXPECT_EQ(symlink(text.c_str(), (applet + "/" + where).c_str()), 0);
        filestest::CraftedPackage crafted;
        crafted.setPreProcessor(std::string("/Users/friend/x.app"));
        crafted.pre = Foundation::FileWrapper::readFromPath(applet);
        return SRPackagedSession::packageWithData(Foundation::KeyedArchiver::archivedData(crafted));
    }
};

TEST_F(ImportTest, ProcessorIsInstalledNamedAfterTheNewSessionFile) {
    makeBundle(home.file("sender/x.app"), "aplt");
    defaults.setObject(SRSessionFiles::kNextSessionIDKey, Foundation::Value(7));
    auto package = receivedPackage(home.file("sender/x.app"));
    ASSERT_TRUE(package);

    ASSERT_TRUE(files.openPackagedSession(package));
    ASSERT_EQ(files.sessions().size(), 1u);
    const auto& session = *files.sessions()[0];
    const std::string installed = processorsFolder() + "/Sonarel_7_pre.app";
    EXPECT_EQ(session.sessionFilePath(), sessionsFolder() + "/Sonarel_7.snrl");
    EXPECT_EQ(session.preProcessor(), installed);
    EXPECT_TRUE(fileExists(installed + "/Contents/Info.plist"));
    EXPECT_EQ(session.saveFilePath(), SRSessionFolders::saveFolder());
    EXPECT_TRUE(scheduler.scheduled.empty());
    EXPECT_EQ(host.calls,
              (std::vector<HostCall>{{"reloadTable", "", 0},
                                     {"updateSessionsMenus", "", 0},
                                     {"showSheet", "Packaged Session Successfully Added", 0},
                                     {"selectLastRow", "", 0}}));
    // The file on disk has the installed processor.
    auto stored = SRSession::sessionWithData(
        *Foundation::FileManager::readFile(*session.sessionFilePath(), 1 << 20));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->preProcessor(), installed);
    EXPECT_EQ(stored->sessionID(), 7u);
}

TEST_F(ImportTest, ScheduledSessionIsScheduled) {
    SRSession sent;
    sent.setScheduledDate(Foundation::Date::now());
    auto package = SRPackagedSession::initWithSession(sent);
    ASSERT_TRUE(files.openPackagedSession(package));
    EXPECT_EQ(scheduler.scheduled, std::vector<std::uint32_t>{1});
}

TEST_F(ImportTest, ExecutableProcessorIsRefusedAndNothingIsLeft) {
    filestest::CraftedPackage crafted;
    crafted.setPreProcessor(std::string("/Users/friend/tool"));
    crafted.pre = Foundation::FileWrapper::regularFile("tool", Bytes{'#', '!'}, 0755);
    auto package =
        SRPackagedSession::packageWithData(Foundation::KeyedArchiver::archivedData(crafted));
    ASSERT_TRUE(package);

    expectRefusedLeavingNothing(package);
    EXPECT_EQ(services.entries,
              (std::vector<std::string>{"warning Error Unarchiving Shared Session: Unable to "
                                        "save preprocessor: " +
                                            processorsFolder() + "/Sonarel_1_pre",
                                        "showLog"}));
}

TEST_F(ImportTest, LinksThatClimbOutTogetherAreRefusedAndNothingIsLeft) {
    // Each link's text stays inside the applet; followed one after the other on disk they
    // lead two folders above it.
    auto package = appletPackageWithLinks({{"sub/up", ".."}, {"sub/esc", "up/../.."}});
    ASSERT_TRUE(package);
    expectRefusedLeavingNothing(package);
}

TEST_F(ImportTest, LinksThatStayInsideAreInstalled) {
    auto package = appletPackageWithLinks({{"sub/info", "../Contents/Info.plist"}});
    ASSERT_TRUE(package);
    ASSERT_TRUE(files.openPackagedSession(package));
    EXPECT_TRUE(fileExists(processorsFolder() + "/Sonarel_1_pre.app/sub/info"));
}

TEST_F(ImportTest, ProcessorThatCannotBeWrittenFailsTheImport) {
    writeFile(home.file("sender/s.txt"), "say hello");
    auto package = receivedPackage(home.file("sender/s.txt"));
    ASSERT_TRUE(package);
    // Something already holds the destination's name.
    writeFile(processorsFolder() + "/Sonarel_1_pre.txt", "older");
    EXPECT_FALSE(files.openPackagedSession(package));
    EXPECT_TRUE(files.sessions().empty());
    EXPECT_FALSE(fileExists(sessionsFolder() + "/Sonarel_1.snrl"));
    ASSERT_FALSE(services.entries.empty());
    EXPECT_EQ(services.entries.back(), "showLog");
}

TEST_F(ImportTest, NoPackageIsRefused) {
    EXPECT_FALSE(files.openPackagedSession(nullptr));
}

struct NameCase {
    const char* name;
    const char* sessionFile;
    std::optional<std::string> processor;
    const char* expected;
};

class ImportedNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ImportedNameTest, TakesTheProcessorsExtension) {
    const NameCase c = GetParam();
    EXPECT_EQ(SRSessionFiles::importedProcessorName(c.sessionFile, "_pre", c.processor),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ImportedNameTest,
    testing::Values(
        NameCase{"Application", "/s/Sonarel_7.snrl", "/Users/a/x.app", "Sonarel_7_pre.app"},
        NameCase{"TrailingSlash", "/s/Sonarel_7.snrl", "/Users/a/x.app/", "Sonarel_7_pre.app"},
        NameCase{"NoExtension", "/s/Sonarel_7.snrl", "/Users/a/tool", "Sonarel_7_pre"},
        NameCase{"DotInFolderOnly", "/s/Sonarel_7.snrl", "/Users/a.b/tool", "Sonarel_7_pre"},
        NameCase{"HiddenFile", "/s/Sonarel_7.snrl", "/Users/a/.hidden", "Sonarel_7_pre"},
        NameCase{"None", "/s/Sonarel_7.snrl", std::nullopt, "Sonarel_7_pre"},
        NameCase{"ClimbingPath", "/s/Sonarel_7.snrl", "/a/b.c/../../etc", "Sonarel_7_pre"},
        NameCase{"DotDotLast", "/s/Sonarel_7.snrl", "/a/x/..", "Sonarel_7_pre"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
