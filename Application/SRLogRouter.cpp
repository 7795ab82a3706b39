#include "SRLogRouter.h"

#include "AppKit/Image.h"
#include "Foundation/Log.h"
#include "Foundation/RunLoop.h"
#include "SRErrorLogController.h"

const char* SRLogRouter::iconName(Kind kind) {
    switch (kind) {
    case Kind::Error:
        return "AlertStopIcon";
    case Kind::Warning:
        return "AlertCautionIcon";
    case Kind::Message:
        return "AlertNoteIcon";
    }
    return "AlertNoteIcon";
}

void SRLogRouter::logError(const std::string& title, const std::string& message) {
    log(Kind::Error, title, message);
}

void SRLogRouter::logWarning(const std::string& title, const std::string& message) {
    log(Kind::Warning, title, message);
}

void SRLogRouter::logMessage(const std::string& title, const std::string& message) {
    log(Kind::Message, title, message);
}

void SRLogRouter::log(Kind kind, const std::string& title, const std::string& message) {
    post(kind, title, message, Foundation::Date::now(), true);
}

void SRLogRouter::logEarlier(Kind kind, const std::string& title, const std::string& message,
                             Foundation::Date date) {
    post(kind, title, message, date, false);
}

void SRLogRouter::post(Kind kind, const std::string& title, const std::string& message,
                       Foundation::Date date, bool toConsole) {
    if (!Foundation::RunLoop::isMainThread()) {
        Foundation::performOnMainThread(
            [this, kind, title, message, date, toConsole] {
                post(kind, title, message, date, toConsole);
            },
            false);
        return;
    }
    // The console keeps what the window shows, for a session that nobody watches.
    if (toConsole) {
        Foundation::log(title + ": " + message);
    }
    auto icon = AppKit::Image::named(iconName(kind));
    if (icon) {
        icon->setSize(AppKit::Size{32, 32});
    }
    // The controller brings the log forward itself, taking the keyboard at most once a second.
    mLog.logError(title, message, icon, date);
}

void SRLogRouter::showLog() {
    if (!Foundation::RunLoop::isMainThread()) {
        Foundation::performOnMainThread([this] { showLog(); }, false);
        return;
    }
    mLog.showLog();
}
