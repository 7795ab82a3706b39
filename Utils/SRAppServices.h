#pragma once
// What the recording engine and the sessions ask of the application object: logging to the
// error-log window and bringing that window forward, the history of delivered recordings, the
// save folders and ending the application. The application installs its own
// implementation at start-up; until then (and in tools and tests) the console one answers.
// Main thread, like the application object itself.

#include "Foundation/Date.h"

#include <cstddef>
#include <string>

// An entry that was logged before the application's services were installed, with the time it
// was logged at.
struct SREarlyLogEntry {
    enum class Kind { Error, Warning, Message, History };
    Kind kind = Kind::Error;
    std::string title;   // the history's path for Kind::History
    std::string message; // empty for Kind::History
    Foundation::Date date;
};

class SRAppServices {
public:
    virtual ~SRAppServices() = default;

    // Adds an entry with the stop icon to the error log and brings the log forward.
    virtual void logError(const std::string& title, const std::string& message) = 0;
    // Brings the error-log window forward.
    virtual void showLog() = 0;
    // Adds an entry with the caution icon to the error log; the console by default.
    virtual void logWarning(const std::string& title, const std::string& message);
    // Adds an entry with the note icon to the error log; the console by default.
    virtual void logMessage(const std::string& title, const std::string& message);
    // Adds the history entry {SR_File_Path: path} of a delivered recording; the console by
    // default.
    virtual void addRecordingToHistory(const std::string& path);
    // Has the sessions controller make sure the sessions' save folders exist.
    virtual void checkSaveDir() {}
    // Asks the application to terminate; false when it refused or there is none to end.
    virtual bool terminate() { return false; }
    // Takes an entry that was logged (and written to the console) before these services were
    // installed. By default it is logged again as its kind.
    virtual void takeEarlyEntry(const SREarlyLogEntry& entry);

    // The installed services, else the console ones. Any thread may ask.
    static SRAppServices& shared();
    // Installs services the caller keeps alive until it installs others; nullptr restores the
    // console ones. Services installed while early entries are kept take them, oldest first,
    // and keeping ends.
    static void setShared(SRAppServices* services);

    // From now until services are installed, what the console services log is also kept (at
    // most kMaxEarlyEntries, the oldest dropped first) for the services to come, so that an
    // error of the start-up reaches the error log. The application calls it first thing.
    static void keepEarlyEntries();
    static constexpr std::size_t kMaxEarlyEntries = 200;
};

// Writes each entry to the console log as "title: message"; showLog does nothing. Any thread.
class SRConsoleAppServices : public SRAppServices {
public:
    void logError(const std::string& title, const std::string& message) override;
    void logWarning(const std::string& title, const std::string& message) override;
    void logMessage(const std::string& title, const std::string& message) override;
    void addRecordingToHistory(const std::string& path) override;
    void showLog() override {}
};
