#pragma once
// What the recording engine and the sessions ask of the application object: logging to the
// error-log window and bringing that window forward, the history of delivered recordings, the
// save folders and ending the application. The application installs its own
// implementation at start-up; until then (and in tools and tests) the console one answers.
// Main thread, like the application object itself.

#include <string>

class SRAppServices {
public:
    virtual ~SRAppServices() = default;

    // Adds an entry with the stop icon to the error log and brings the log forward.
    virtual void logError(const std::string& title, const std::string& message) = 0;
    // Brings the error-log window forward.
    virtual void showLog() = 0;
    // Adds an entry with the caution icon to the error log; the console by default.
    virtual void logWarning(const std::string& title, const std::string& message);
    // Adds the history entry {SR_File_Path: path} of a delivered recording; the console by
    // default.
    virtual void addRecordingToHistory(const std::string& path);
    // Has the sessions controller make sure the sessions' save folders exist.
    virtual void checkSaveDir() {}
    // Asks the application to terminate; false when it refused or there is none to end.
    virtual bool terminate() { return false; }

    // The installed services, else the console ones. Any thread may ask.
    static SRAppServices& shared();
    // Installs services the caller keeps alive until it installs others; nullptr restores the
    // console ones.
    static void setShared(SRAppServices* services);
};

// Writes each entry to the console log as "title: message"; showLog does nothing.
class SRConsoleAppServices : public SRAppServices {
public:
    void logError(const std::string& title, const std::string& message) override;
    void showLog() override {}
};
