#pragma once
// The application's delegate in the running application: files handed to the application and
// the question whether it may terminate go to the sessions controller. Main thread.

#include "SRSessionsController.h"

#include "AppKit/Application.h"

class SRSessionsAppDelegate final : public AppKit::ApplicationDelegate {
public:
    // The controller is not owned and outlives the delegate.
    explicit SRSessionsAppDelegate(SRSessionsController& controller) : mController(controller) {}

    bool openFile(AppKit::Application&, const std::string& path) override {
        return mController.openFile(path);
    }
    AppKit::TerminateReply shouldTerminate(AppKit::Application&) override {
        return mController.applicationShouldTerminate() == SRSessionsController::kTerminateNow
                   ? AppKit::TerminateReply::Now
                   : AppKit::TerminateReply::Cancel;
    }

private:
    SRSessionsController& mController;
};
