#include "Carbon/Navigation.h"

namespace {

// Without a user interface every dialog is cancelled at once.
class HeadlessDialogs final : public NavDialogs {
public:
    OSStatus getFile(const NavDialogOptions&, OSType, NavReplyRecord* reply) override {
        *reply = {};
        return noErr;
    }
    OSStatus chooseFolder(const NavDialogOptions&, NavReplyRecord* reply) override {
        *reply = {};
        return noErr;
    }
    OSStatus putFile(const NavDialogOptions&, OSType, OSType, NavReplyRecord* reply) override {
        *reply = {};
        return noErr;
    }
};

HeadlessDialogs gHeadless;
NavDialogs* gDialogs = &gHeadless;

} // namespace

void NavGetDefaultDialogOptions(NavDialogOptions* options) {
    *options = {};
}

void Nav_SetDialogs(NavDialogs* dialogs) {
    gDialogs = dialogs != nullptr ? dialogs : &gHeadless;
}

NavDialogs& Nav_Dialogs() {
    return *gDialogs;
}
