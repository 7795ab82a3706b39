#pragma once
// The application object on the offscreen platform with a virtual clock as the process clock,
// a temporary home with its own user defaults, and a recorder of posted notifications.

#include "Foundation/Notification.h"
#include "tests/platform/AppKit/AppKitTestSupport.h"

#include "Foundation/Clock.h"
#include "Foundation/Date.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RunLoop.h"
#include "Foundation/UserDefaults.h"
#include "SessionModel/SRSession.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class MainWindowFixture : public testing::Test, protected AppFixtureBase {
protected:
    MainWindowFixture() {
        Foundation::setProcessClock(clock);
        token = Foundation::NotificationCenter::defaultCenter().addObserver(
            "", nullptr, [this](const Foundation::Notification& n) {
                if (n.name.rfind("SR", 0) == 0) {
                    posted.push_back(n.name);
                    lastPosted = n;
                }
            });
    }
    ~MainWindowFixture() override { Foundation::setProcessClock(nullptr); }

    // Moves the clock on in steps, serving the main loop's due timers in mode after each.
    void runFor(double seconds, double step = 0.05,
                Foundation::RunLoopMode mode = Foundation::RunLoopMode::Default) {
        for (double done = 0; done < seconds - 1e-9; done += step) {
            clock->advance(step);
            Foundation::RunLoop::main().runMode(mode, Foundation::Date::now());
        }
    }
    void post(const char* name) { Foundation::NotificationCenter::defaultCenter().post(name); }
    // Stores a default session that records these sources.
    void storeSources(bool mac, bool mic) {
        SRSession session;
        session.setRecFromMacAudio(mac);
        session.setRecFromMicAudio(mic);
        SRSession::storeDefaultSession(session, defaults);
    }
    std::vector<std::string> takePosted() { return std::exchange(posted, {}); }

    std::shared_ptr<Foundation::VirtualClock> clock =
        std::make_shared<Foundation::VirtualClock>(1000.0);
    Foundation::UserDefaults defaults{"org.sonarel.mainwindow-test"};
    std::vector<std::string> posted;
    Foundation::Notification lastPosted; // the last of them
    Foundation::ObserverToken token;
};

struct NamedCase {
    const char* name;
};
#define SR_CASE_NAMES [](const auto& info) { return std::string(info.param.name); }
