#pragma once
// Small fakes of the roles the application hands the controller window, the menus and the
// toolbar: a recorder whose values the test sets, named images from a repository or a table,
// and recorders of the calls the menus make on the controllers behind them.

#include "AppKit/Window.h"
#include "Application/MainWindow/SRAppRoles.h"
#include "Application/MainWindow/SRMainNotifications.h"
#include "SessionModel/SRSession.h"
#include "Application/Views/SRImageRepository.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct FakeRecording : SRRecordingStatus {
    std::uint32_t currentState() const override { return state; }
    std::uint32_t amountRecorded() const override { return amount; }
    std::uint32_t timeRecorded() const override { return seconds; }
    float progress() const override { return saved; }
    float leftLevel() const override { return left; }
    float rightLevel() const override { return right; }

    std::uint32_t state = kidl;
    std::uint32_t amount = 0;
    std::uint32_t seconds = 0;
    float saved = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
};

// The images of a real repository, as the application object answers them.
struct RepositoryImages : SRNamedImages {
    std::shared_ptr<AppKit::Image> namedImage(const std::string& name) const override {
        return repository.valueForKey(name);
    }
    SRImageRepository repository;
};

// Only the images the test put in the table.
struct TableImages : SRNamedImages {
    std::shared_ptr<AppKit::Image> namedImage(const std::string& name) const override {
        auto found = table.find(name);
        return found == table.end() ? nullptr : found->second;
    }
    std::map<std::string, std::shared_ptr<AppKit::Image>> table;
};

// Each call the menus make on the controllers behind them, by name or by the session's path.
struct MenuCalls {
    std::vector<std::string> ran;
};

struct FakeSources : SRSourceSelection {
    explicit FakeSources(MenuCalls& calls) : calls(calls) {}
    void selectMacAudio() override { calls.ran.push_back("selectMacAudio"); }
    void selectMicAudio() override { calls.ran.push_back("selectMicAudio"); }
    void selectMacAndMicAudio() override { calls.ran.push_back("selectMacAndMicAudio"); }
    MenuCalls& calls;
};

struct FakeMenuSessions : SRMenuSessions {
    explicit FakeMenuSessions(MenuCalls& calls) : calls(calls) {}
    AppKit::Window* sessionsWindow() const override { return window; }
    std::shared_ptr<SRSession> sessionWithPath(const std::string& path) const override {
        auto found = sessions.find(path);
        return found == sessions.end() ? nullptr : found->second;
    }
    void runSessionWithPath(const std::string& path) override { calls.ran.push_back(path); }

    MenuCalls& calls;
    AppKit::Window* window = nullptr;
    std::map<std::string, std::shared_ptr<SRSession>> sessions;
};

struct FakeToolbar : SRSessionsToolbar {
    explicit FakeToolbar(MenuCalls& calls) : calls(calls) {}
    void toggleToolbarShown(AppKit::MenuItem&) override { calls.ran.push_back("toggleToolbar"); }
    void runToolbarCustomizationPalette() override { calls.ran.push_back("customizeToolbar"); }
    void setRecording(bool) override {}
    MenuCalls& calls;
};

// The names of the icons the application was asked to show, in order.
struct FakeIcon : SRApplicationIcon {
    void showApplicationIcon(const std::string& name) override { shown.push_back(name); }
    void blinkApplicationIcon(const std::string& name) override {
        shown.push_back(name);
        ++blinks;
    }
    std::vector<std::string> shown;
    int blinks = 0; // of the shown, how many were steps of a blink

};
