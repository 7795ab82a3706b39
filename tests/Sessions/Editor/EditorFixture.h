#pragma once
// Shared set-up of the session editor's tests: a temporary home with its own user defaults, a
// scripted application catalog, and a host that records what the editor shows.

#include "Sessions/Editor/SRApplicationCatalog.h"
#include "Sessions/Editor/SRSessionEditorController.h"
#include "tests/platform/Foundation/TempHome.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace editor_test {

// Applications by identifier; an unknown identifier answers with the file manager, as the
// desktop does.
class FakeCatalog : public SRApplicationCatalog {
public:
    struct App {
        std::string path;
        std::optional<std::string> bundle; // none: no bundle at the path
        std::optional<std::string> name;
        bool icon = true;
    };
    static constexpr const char* kFinderPath = "/apps/finder.desktop";

    FakeCatalog() { add("com.apple.finder", {kFinderPath, "com.apple.finder", "Finder"}); }
    void add(const std::string& identifier, App app) {
        mByIdentifier[identifier] = app.path;
        mByPath[app.path] = std::move(app);
    }
    void setDefaultApp(const std::string& file, const std::string& identifier) {
        mDefaults[file] = identifier;
    }

    std::optional<std::string> appPath(const std::string& identifier) const override {
        auto it = mByIdentifier.find(identifier);
        return it != mByIdentifier.end() ? it->second : std::string(kFinderPath);
    }
    std::optional<std::string> bundleIdentifier(const std::string& path) const override {
        auto it = mByPath.find(path);
        return it != mByPath.end() ? it->second.bundle : std::nullopt;
    }
    std::string identifierOrCreator(const std::string& path) const override {
        return bundleIdentifier(path).value_or("");
    }
    std::optional<std::string> displayName(const std::string& path) const override {
        auto it = mByPath.find(path);
        return it != mByPath.end() ? it->second.name : std::nullopt;
    }
    bool hasIcon(const std::string& path) const override {
        auto it = mByPath.find(path);
        return it != mByPath.end() && it->second.icon;
    }
    std::string defaultAppIDForFile(const std::string& file) const override {
        auto it = mDefaults.find(file);
        return it != mDefaults.end() ? it->second : "";
    }

private:
    std::map<std::string, std::string> mByIdentifier;
    std::map<std::string, App> mByPath;
    std::map<std::string, std::string> mDefaults;
};

// Records the frames the editor gives the window and what the controls hold.
class FakeHost : public SRSessionEditorHost {
public:
    SRSessionEditorForm fields;
    Frame frame{100, 200, 500, 400};
    int shown = 0;
    int sheetsEnded = 0;

    SRSessionEditorForm form() const override { return fields; }
    void showContents() override { ++shown; }
    Frame windowFrame() const override { return frame; }
    void setWindowFrame(const Frame& f) override { frame = f; }
    void endSheet() override { ++sheetsEnded; }
};

// Titles of items, for comparing menus.
inline std::vector<std::string> titles(const std::vector<SRApplicationMenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.title);
    return out;
}

} // namespace editor_test
