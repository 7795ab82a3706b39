// Choosers driven through a pipe on the console and through stand-in dialogs.
#include "files/Choosers.h"
#include "Carbon/Navigation.h"
#include "FilesTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

enum class Kind { File, Folder, Save };

struct ConsoleCase {
    const char* label;
    Kind kind;
    std::string input;
    OSStatus status;
    std::string folder; // relative to the test folder; "" for the test folder itself
    std::string name;
    bool replacing;
    std::string output;
};

class ConsoleChooser : public FilesTest, public ::testing::WithParamInterface<ConsoleCase> {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        std::filesystem::create_directories(path("sub"));
        writeFile("a.txt", "a");
    }
};

TEST_P(ConsoleChooser, AnswersFromTheInput) {
    const ConsoleCase& c = GetParam();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], c.input.data(), c.input.size()), ssize_t(c.input.size()));
    close(fds[1]);
    const int flagsBefore = fcntl(fds[0], F_GETFL);
    std::FILE* out = std::tmpfile();
    Console_SetStreams(fds[0], out);

    FileRef ref = nullptr;
    char name[256] = "junk";
    bool replacing = false;
    OSStatus status = c.kind == Kind::Save
                          ? File_ChooseSaveNameConsole(nullptr, nullptr, &replacing, &ref, name)
                          : File_ChooseItemConsole(nullptr, c.kind == Kind::Folder, 0, &ref, name);
    Console_SetStreams(-1, nullptr);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(fcntl(fds[0], F_GETFL), flagsBefore); // blocking mode as it was
    close(fds[0]);
    std::rewind(out);
    std::string printed;
    for (int ch; (ch = std::fgetc(out)) != EOF;) {
        printed += char(ch);
    }
    std::fclose(out);
    EXPECT_EQ(printed, c.output);
    if (c.status != noErr) {
        EXPECT_EQ(ref, nullptr);
        return;
    }
    ASSERT_NE(ref, nullptr);
    EXPECT_TRUE(FileRef_IsRegistered(FileArg_Ref(ref)));
    EXPECT_EQ(FSSpec_Path(ref->spec), c.folder.empty() ? root_ : path(c.folder));
    EXPECT_STREQ(name, c.name.c_str());
    EXPECT_EQ(replacing, c.replacing);
    File_DisposeRef(FileArg_Ref(ref));
}

const std::string kSelectFile = "Select a file: ";
const std::string kEnterName = "Enter a file name: ";
const std::string kReplace = "A file with that name already exists. Replace it? [y/N] : ";

INSTANTIATE_TEST_SUITE_P(
    Dialogues, ConsoleChooser,
    ::testing::Values(
        ConsoleCase{"FileAfterWrongAnswers", Kind::File, "missing\nsub\na.txt\n", noErr, "",
                    "a.txt", false,
                    kSelectFile + "There is no such file.\n\n" + kSelectFile +
                        "That is not a file!\n\n" + kSelectFile},
        ConsoleCase{"TildeGetsTheHint", Kind::File, "~/a.txt\n\n", kLibErrCancelled, "", "", false,
                    kSelectFile + "Use absolute or relative paths\n" + kSelectFile},
        ConsoleCase{"EndOfInputCancels", Kind::File, "", kLibErrCancelled, "", "", false,
                    kSelectFile},
        ConsoleCase{"TrailingSpaceIsKeptByTheChooser", Kind::File, "a.txt \n", kLibErrCancelled, "",
                    "", false, kSelectFile + "There is no such file.\n\n" + kSelectFile},
        ConsoleCase{"FolderIsItselfWithNoName", Kind::Folder, "sub\n", noErr, "sub", "", false,
                    "Select a folder: "},
        ConsoleCase{"NewSaveName", Kind::Save, "new.aif\n", noErr, "", "new.aif", false,
                    kEnterName},
        ConsoleCase{"SaveNameInAFolder", Kind::Save, "sub/take%.aif\n", noErr, "sub", "take%25.aif",
                    false, kEnterName},
        ConsoleCase{"ReplaceAfterAnUnclearAnswer", Kind::Save, "a.txt\nx\ny\n", noErr, "", "a.txt",
                    true, kEnterName + kReplace + "[y/N] : "},
        ConsoleCase{"RefusedReplaceAsksAgain", Kind::Save, "a.txt\nn\nother\n", noErr, "", "other",
                    false, kEnterName + kReplace + kEnterName},
        ConsoleCase{"SaveNameIsCutAtASpace", Kind::Save, "a.txt trailing\n", kLibErrCancelled, "",
                    "", false, kEnterName + kReplace + kEnterName},
        ConsoleCase{"SaveIntoMissingFolder", Kind::Save, "nodir/x\n", kLibErrCancelled, "", "",
                    false, kEnterName + "There is no such folder.\n\n" + kEnterName}),
    [](const auto& info) { return std::string(info.param.label); });

class FakeDialogs final : public NavDialogs {
public:
    NavReplyRecord reply;
    NavDialogOptions seen;
    OSStatus getFile(const NavDialogOptions& options, OSType, NavReplyRecord* out) override {
        seen = options;
        *out = reply;
        return noErr;
    }
    OSStatus chooseFolder(const NavDialogOptions& options, NavReplyRecord* out) override {
        seen = options;
        *out = reply;
        return noErr;
    }
    OSStatus putFile(const NavDialogOptions& options, OSType, OSType,
                     NavReplyRecord* out) override {
        seen = options;
        *out = reply;
        return noErr;
    }
};

class DialogChooser : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        std::filesystem::create_directories(path("sub"));
        Nav_SetDialogs(&dialogs_);
    }
    void TearDown() override {
        Nav_SetDialogs(nullptr);
        FilesTest::TearDown();
    }
    FakeDialogs dialogs_;
};

TEST_F(DialogChooser, CancelHandsOutNothing) {
    FileRef ref = reinterpret_cast<FileRef>(1);
    char name[256];
    EXPECT_EQ(File_ChooseItem("Open", false, FourCharCodeOf("TEXT"), &ref, name), kLibErrCancelled);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(dialogs_.seen.windowTitle, "Open");
    EXPECT_EQ(dialogs_.seen.flags, kNavNoTypePopup | kNavDontAutoTranslate);
    Nav_SetDialogs(nullptr); // the headless dialogs cancel too
    EXPECT_EQ(File_ChooseItem(nullptr, true, 0, &ref, name), kLibErrCancelled);
}

TEST_F(DialogChooser, ChosenFolderComesAsItsParentAndName) {
    dialogs_.reply = {true, false, path("sub")};
    FileRef ref = nullptr;
    char name[256];
    ASSERT_EQ(File_ChooseItem(nullptr, true, 0, &ref, name), noErr);
    EXPECT_EQ(FSSpec_Path(ref->spec), root_);
    EXPECT_STREQ(name, "sub");
    File_DisposeRef(FileArg_Ref(ref));
}

TEST_F(DialogChooser, SaveNameCarriesTheReplaceAnswer) {
    dialogs_.reply = {true, true, path("sub/out:1.aif")};
    FileRef ref = nullptr;
    char name[256];
    bool replacing = false;
    ASSERT_EQ(File_ChooseSaveName(nullptr, "out.aif", &replacing, &ref, name), noErr);
    EXPECT_EQ(dialogs_.seen.savedFileName, "out.aif");
    EXPECT_TRUE(replacing);
    EXPECT_STREQ(name, "out%3A1.aif");
    EXPECT_EQ(FSSpec_Path(ref->spec), path("sub"));
    File_DisposeRef(FileArg_Ref(ref));
}

} // namespace
