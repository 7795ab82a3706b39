#pragma once
// The application's answer to what the recording engine and the sessions ask of it: log
// entries go to the error log through the log router, delivered recordings to the history, the
// save folders to the sessions, and a request to end goes to the application object. Installed
// for the life of the application object. Main thread, except that the router takes log
// entries from any thread.

#include "Utils/SRAppServices.h"

#include <functional>

class SRHistoryController;
class SRLogRouter;

class SRAppServicesAdapter final : public SRAppServices {
public:
    // Neither may be null; both outlive the adapter. terminate asks the application to end;
    // checkSaveDir has the sessions make their save folders.
    SRAppServicesAdapter(SRLogRouter& router, SRHistoryController& history,
                         std::function<bool()> terminate, std::function<void()> checkSaveDir = {});
    ~SRAppServicesAdapter() override;

    void logError(const std::string& title, const std::string& message) override;
    void logWarning(const std::string& title, const std::string& message) override;
    void logMessage(const std::string& title, const std::string& message) override;
    // Into the error log with its own time, or into the history.
    void takeEarlyEntry(const SREarlyLogEntry& entry) override;
    void showLog() override;
    void addRecordingToHistory(const std::string& path) override;
    bool terminate() override;
    void checkSaveDir() override;

private:
    SRLogRouter& mRouter;
    SRHistoryController& mHistory;
    std::function<bool()> mTerminate;
    std::function<void()> mCheckSaveDir;
};
