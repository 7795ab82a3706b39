#pragma once
// Where the application object sends what the user should see: an error, a warning or a note
// becomes one entry of the error log, with the stop, caution or note icon (32 by 32 points),
// and the log comes forward; each entry also goes to the console log. Callable from any
// thread: off the main thread the entry is handed to the main run loop before it is logged.

#include "Foundation/Date.h"

#include <string>

class SRErrorLogController;

class SRLogRouter {
public:
    enum class Kind { Error, Warning, Message };

    // The controller must outlive the router, and the router what other threads hand over.
    explicit SRLogRouter(SRErrorLogController& log) : mLog(log) {}

    void logError(const std::string& title, const std::string& message);
    void logWarning(const std::string& title, const std::string& message);
    void logMessage(const std::string& title, const std::string& message);
    void log(Kind kind, const std::string& title, const std::string& message);
    // An entry logged at date, before the router existed: the console has it already, so only
    // the error log takes it, stamped with that date.
    void logEarlier(Kind kind, const std::string& title, const std::string& message,
                    Foundation::Date date);
    // Brings the error log forward as key window.
    void showLog();

    // The platform's named icon of each kind.
    static const char* iconName(Kind kind);

private:
    void post(Kind kind, const std::string& title, const std::string& message,
              Foundation::Date date, bool toConsole);

    SRErrorLogController& mLog;
};
