#pragma once
// The application object on the offscreen platform with the fake audio devices, in a temporary
// home, with every object it makes and every notification it posts recorded in order, and a
// product-version query whose answer the test sets.

#include "Foundation/Notification.h"
#include "tests/platform/AppKit/AppKitTestSupport.h"
#include "tests/Application/Dialogs/FakeVersionQuery.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Application/App/SonarelApp.h"

#include <QFileDialog>
#include <QObject>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The widgets under the parent that are of the class T. The views carry no meta-object of their
// own, so Qt's findChildren cannot tell them apart.
template <class T>
std::vector<T*> childrenOfClass(const QObject* parent, const QString& name = {}) {
    std::vector<T*> out;
    for (QObject* child : parent->findChildren<QObject*>(name)) {
        if (auto* found = dynamic_cast<T*>(child)) {
            out.push_back(found);
        }
    }
    return out;
}

// Answers every save panel that comes up while it lives, however many other modal windows come
// first: with the path, or with Cancel when there is none. chosen() tells whether one came.
class SavePanelWatch {
public:
    explicit SavePanelWatch(std::optional<std::string> path = std::nullopt) {
        watch(std::move(path), mEnded, mChosen);
    }
    ~SavePanelWatch() { *mEnded = true; }
    bool chosen() const { return *mChosen; }

private:
    static void watch(std::optional<std::string> path, std::shared_ptr<bool> ended,
                      std::shared_ptr<bool> chosen) {
        whenModal([path, ended, chosen](QWidget* modal) {
            if (*ended) {
                return;
            }
            if (auto* panel = qobject_cast<QFileDialog*>(modal)) {
                if (path) {
                    chooseFile(panel, *path);
                }
                QMetaObject::invokeMethod(panel, path ? "accept" : "reject");
                *chosen = true;
            }
            watch(path, ended, chosen);
        });
    }

    std::shared_ptr<bool> mEnded = std::make_shared<bool>(false);
    std::shared_ptr<bool> mChosen = std::make_shared<bool>(false);
};

class AppFixture : public testing::Test {
protected:
    ~AppFixture() override {
        if (app && app->recController()) {
            // A recording still running is stopped and its file not kept.
            SavePanelWatch cancel;
            app->recController()->applicationWillTerminate();
        }
        app.reset();
    }

    SonarelAppOptions options() {
        SonarelAppOptions o;
        o.defaults = &defaults;
        o.platformServices = false;
        o.scriptServer = false;
        o.recording.radioBackend = RSSDKController::Backend::InProcess;
        o.recording.defaults = &defaults;
        o.onCreated = [this](std::string_view name) { created.emplace_back(name); };
        o.reportFailure = [this](const std::string& message) { failures.push_back(message); };
        o.versionQuery = [this] { return std::make_unique<FakeVersionQuery>(versionQuery); };
        return o;
    }
    void start(SonarelAppOptions o) {
        app = std::make_unique<SonarelApp>(arguments.argc, arguments.pointers.data(), std::move(o));
    }
    void start() { start(options()); }

    // The recorded notifications whose names are among those given, in order.
    std::vector<std::string> postedOf(const std::set<std::string>& names) const {
        std::vector<std::string> out;
        std::copy_if(posted.begin(), posted.end(), std::back_inserter(out),
                     [&](const std::string& name) { return names.count(name) != 0; });
        return out;
    }
    int count(const std::string& name) const {
        return int(std::count(posted.begin(), posted.end(), name));
    }

    TestHome home;
    TestArguments arguments;
    Foundation::UserDefaults defaults{"sonarel-app-test"};
    std::vector<std::string> created;
    std::vector<std::string> failures;
    FakeVersionQuery::State versionQuery;
    std::vector<std::string> posted;
    std::vector<Foundation::Notification> notifications;
    Foundation::ObserverToken recorder =
        Foundation::NotificationCenter::defaultCenter().addObserver(
            "", nullptr, [this](const Foundation::Notification& n) {
                posted.push_back(n.name);
                notifications.push_back(n);
            });
    std::unique_ptr<SonarelApp> app;
};
