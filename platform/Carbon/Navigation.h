#pragma once
// Choosers for a file or folder to open and a name to save under. The dialogs live behind an
// interface that the application fills with its own; until then the headless dialogs answer
// every request as cancelled. Main thread; the dialogs block until the user answers.

#include "Carbon/MacTypes.h"

#include <string>

constexpr UInt32 kNavNoTypePopup = 1;
constexpr UInt32 kNavDontAutoTranslate = 2;
constexpr UInt32 kNavAllowMultipleFiles = 0x80;

struct NavDialogOptions {
    UInt32 flags = 0;
    std::string windowTitle;
    std::string savedFileName;
};

struct NavReplyRecord {
    bool validRecord = false;
    bool replacing = false;
    std::string path; // the chosen item, absolute
};

class NavDialogs {
public:
    virtual ~NavDialogs() = default;
    // fileType 0 shows every file.
    virtual OSStatus getFile(const NavDialogOptions& options, OSType fileType,
                             NavReplyRecord* reply) = 0;
    virtual OSStatus chooseFolder(const NavDialogOptions& options, NavReplyRecord* reply) = 0;
    virtual OSStatus putFile(const NavDialogOptions& options, OSType fileType, OSType creator,
                             NavReplyRecord* reply) = 0;
};

// The defaults: no flags, no title.
void NavGetDefaultDialogOptions(NavDialogOptions* options);
// The dialogs in use; null puts the headless ones back. The caller keeps ownership.
void Nav_SetDialogs(NavDialogs* dialogs);
NavDialogs& Nav_Dialogs();
