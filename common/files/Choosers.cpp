#include "Choosers.h"

#include "Carbon/Navigation.h"
#include "FileApi.h"
#include "FileStatus.h"
#include "HfsBackend.h"
#include "core/Runtime.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kAnswerCapacity = 2048;

int gInput = STDIN_FILENO;
std::FILE* gOutput = nullptr;

std::FILE* output() {
    return gOutput != nullptr ? gOutput : stdout;
}

void say(const std::string& text) {
    std::fputs(text.c_str(), output());
    std::fflush(output());
}

void handOut(const std::string& escaped, char* name) {
    std::size_t n = std::min<std::size_t>(escaped.size(), 255);
    std::memcpy(name, escaped.data(), n);
    name[n] = 0;
}

// The public operations' common frame: a copy of the current folder, registered and handed
// out only when the chooser succeeds.
template <typename Chooser> OSStatus runChooser(FileRef* ref, char* name, Chooser choose) {
    char own[256];
    char* out = name != nullptr ? name : own;
    *ref = nullptr;
    out[0] = 0;
    FileRef current = File_CurrentFolder();
    if (current == nullptr) {
        return kLibErrBadState;
    }
    FileRef work = FileRef_Copy(current);
    if (work == nullptr) {
        return kLibErrNoMemory;
    }
    std::string chosen;
    OSStatus err = choose(work, &chosen);
    if (err != noErr) {
        FileRef_Free(work);
        return err;
    }
    FileRef_Register(work);
    *ref = work;
    handOut(chosen, out);
    return noErr;
}

NavDialogOptions dialogOptions(const char* prompt) {
    NavDialogOptions options;
    NavGetDefaultDialogOptions(&options);
    options.flags =
        (options.flags | kNavNoTypePopup | kNavDontAutoTranslate) & ~kNavAllowMultipleFiles;
    if (prompt != nullptr) {
        options.windowTitle = prompt;
    }
    return options;
}

OSStatus takeReply(FileRef ref, const NavReplyRecord& reply, std::string* name) {
    if (!reply.validRecord || reply.path.empty()) {
        return kLibErrCancelled;
    }
    FSSpec spec;
    if (OSErr err = FSSpec_FromPath(reply.path, &spec); err != noErr) {
        return HFS_MapError(err);
    }
    return HFS_SetRefFromFSSpec(ref, spec, name);
}

OSStatus NavFile_ChooseItem(FileRef ref, const char* prompt, bool chooseFolder, OSType type,
                            std::string* name) {
    NavReplyRecord reply;
    const NavDialogOptions options = dialogOptions(prompt);
    OSStatus err = chooseFolder ? Nav_Dialogs().chooseFolder(options, &reply)
                                : Nav_Dialogs().getFile(options, type, &reply);
    return err != noErr ? HFS_MapError(err) : takeReply(ref, reply, name);
}

OSStatus NavFile_ChooseSaveName(FileRef ref, const char* prompt, const char* defaultName,
                                bool* replacing, std::string* name) {
    NavReplyRecord reply;
    NavDialogOptions options = dialogOptions(prompt);
    if (defaultName != nullptr) {
        options.savedFileName = defaultName;
    }
    OSStatus err =
        Nav_Dialogs().putFile(options, FourCharCodeOf("????"), FourCharCodeOf("????"), &reply);
    if (err != noErr) {
        return HFS_MapError(err);
    }
    if ((err = takeReply(ref, reply, name)) == noErr) {
        *replacing = reply.replacing;
    }
    return err;
}

// Runs a console dialogue with the reference's folder as the working directory, restored
// afterwards whatever the dialogue answered.
template <typename Dialogue> OSStatus inFolderOf(FileRef ref, Dialogue dialogue) {
    if (!ref->innerNames.empty() || ref->memoryStream != nullptr) {
        return kFileErrNotFSItem;
    }
    char saved[PATH_MAX];
    if (getcwd(saved, sizeof saved) == nullptr) {
        return kFileErrSystem;
    }
    const std::string folder = FSSpec_Path(ref->spec);
    if (folder.size() >= kAnswerCapacity || chdir(folder.c_str()) != 0) {
        return kFileErrSystem;
    }
    OSStatus err = dialogue();
    if (chdir(saved) != 0 && err == noErr) {
        err = kFileErrSystem;
    }
    return err;
}

std::string readAnswer(const char* cutAt) {
    char line[kAnswerCapacity];
    Console_ReadLine(line, sizeof line);
    line[std::strcspn(line, cutAt)] = 0;
    return line;
}

// Points the reference at an absolute folder.
OSStatus setToFolder(FileRef ref, const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
        return kFileErrSystem;
    }
    return HFS_SetRefToPath(ref, resolved);
}

std::string folderPart(const std::string& answer, std::string* leaf) {
    std::size_t slash = answer.find_last_of('/');
    if (slash == std::string::npos) {
        *leaf = answer;
        return ".";
    }
    *leaf = answer.substr(slash + 1);
    return slash == 0 ? "/" : answer.substr(0, slash);
}

OSStatus Console_ChooseItem(FileRef ref, const char* prompt, bool chooseFolder, std::string* name) {
    const char* kind = chooseFolder ? "folder" : "file";
    return inFolderOf(ref, [&]() -> OSStatus {
        for (;;) {
            say(prompt != nullptr ? std::string(prompt) + " "
                                  : std::string("Select a ") + kind + ": ");
            const std::string answer = readAnswer("\t\r\n");
            if (answer.empty()) {
                return kLibErrCancelled;
            }
            if (answer.find('~') != std::string::npos) {
                say("Use absolute or relative paths\n");
                continue;
            }
            struct stat st {};
            if (stat(answer.c_str(), &st) != 0) {
                say(std::string("There is no such ") + kind + ".\n\n");
                continue;
            }
            if (S_ISDIR(st.st_mode) != chooseFolder) {
                say(std::string("That is not a ") + kind + "!\n\n");
                continue;
            }
            if (chooseFolder) {
                name->clear();
                return setToFolder(ref, answer);
            }
            std::string leaf;
            const std::string folder = folderPart(answer, &leaf);
            *name = Path_EscapeName(leaf);
            return setToFolder(ref, folder);
        }
    });
}

// 1 replace, 0 choose another name.
int askReplace(const char* kind) {
    for (int asked = 0;; ++asked) {
        say(asked % 5 == 0
                ? std::string("A ") + kind + " with that name already exists. Replace it? [y/N] : "
                : std::string("[y/N] : "));
        char line[16];
        const std::uint32_t length = Console_ReadLine(line, sizeof line);
        // An empty line, and the end of input, answer no.
        const char c = length == 0 ? '\n' : line[0];
        if (c == 'y' || c == 'Y') {
            return 1;
        }
        if (c == 'n' || c == 'N' || c == '\r' || c == '\n' || c == ' ') {
            return 0;
        }
    }
}

OSStatus Console_ChooseSaveName(FileRef ref, const char* prompt, bool* replacing,
                                std::string* name) {
    return inFolderOf(ref, [&]() -> OSStatus {
        for (;;) {
            say(prompt != nullptr ? std::string(prompt) + " " : std::string("Enter a file name: "));
            const std::string answer = readAnswer(" \t\r\n");
            if (answer.empty()) {
                return kLibErrCancelled;
            }
            if (answer.find('~') != std::string::npos) {
                say("Use absolute or relative paths\n");
                continue;
            }
            std::string leaf;
            const std::string folder = folderPart(answer, &leaf);
            struct stat st {};
            if (stat(answer.c_str(), &st) == 0) {
                if (askReplace(S_ISDIR(st.st_mode) ? "folder" : "file") != 1) {
                    continue;
                }
                *replacing = true;
            } else if (errno != ENOENT) {
                return kFileErrSystem;
            } else if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || leaf.empty()) {
                say("There is no such folder.\n\n");
                continue;
            }
            *name = Path_EscapeName(leaf);
            return setToFolder(ref, folder);
        }
    });
}

} // namespace

void Console_SetStreams(int inputDescriptor, std::FILE* out) {
    gInput = inputDescriptor >= 0 ? inputDescriptor : STDIN_FILENO;
    gOutput = out;
}

std::uint32_t Console_ReadLine(char* buffer, std::uint32_t capacity) {
    if (capacity == 0) {
        return 0;
    }
    const int flags = fcntl(gInput, F_GETFL);
    if (flags >= 0) {
        (void)fcntl(gInput, F_SETFL, flags | O_NONBLOCK);
    }
    std::uint32_t length = 0;
    while (length + 1 < capacity) {
        char c = 0;
        const ssize_t got = read(gInput, &c, 1);
        if (got == 1) {
            if (c == '\n') {
                break;
            }
            buffer[length++] = c;
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            Library_Delay(30); // keeps the library's idle procedures running
            continue;
        }
        break; // the end of input, or a descriptor that cannot be read
    }
    if (flags >= 0) {
        (void)fcntl(gInput, F_SETFL, flags);
    }
    buffer[length] = 0;
    return length;
}

OSStatus File_ChooseItem(const char* prompt, bool chooseFolder, OSType type, FileRef* ref,
                         char* name) {
    return runChooser(ref, name, [&](FileRef work, std::string* chosen) {
        return NavFile_ChooseItem(work, prompt, chooseFolder, type, chosen);
    });
}

OSStatus File_ChooseSaveName(const char* prompt, const char* defaultName, bool* replacing,
                             FileRef* ref, char* name) {
    *replacing = false;
    return runChooser(ref, name, [&](FileRef work, std::string* chosen) {
        return NavFile_ChooseSaveName(work, prompt, defaultName, replacing, chosen);
    });
}

OSStatus File_ChooseItemConsole(const char* prompt, bool chooseFolder, OSType, FileRef* ref,
                                char* name) {
    return runChooser(ref, name, [&](FileRef work, std::string* chosen) {
        return Console_ChooseItem(work, prompt, chooseFolder, chosen);
    });
}

OSStatus File_ChooseSaveNameConsole(const char* prompt, const char*, bool* replacing, FileRef* ref,
                                    char* name) {
    *replacing = false;
    return runChooser(ref, name, [&](FileRef work, std::string* chosen) {
        return Console_ChooseSaveName(work, prompt, replacing, chosen);
    });
}
