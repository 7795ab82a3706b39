#pragma once
// What the recording engine and the sessions ask of the application object: logging to the
// error-log window and bringing that window forward. The application installs its own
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
