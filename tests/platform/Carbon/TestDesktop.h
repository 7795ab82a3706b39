#pragma once
// A desktop for the tests of application look-up: a temporary home with test desktop files
// whose programs only record their arguments (or sleep, to be found running), and defaults in
// mimeapps.list. Header-only, shared by the tests that need it.

#include "Carbon/LaunchServices.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

// GIO reads the XDG folders once per process, so one desktop is made for the whole run: test
// desktop files whose programs only record their arguments, and defaults in mimeapps.list.
class TestDesktop : public ::testing::Environment {
public:
    static inline std::string root;
    static std::string app(const std::string& id) {
        return root + "/data/applications/" + id + ".desktop";
    }
    static std::string launchedLog() { return root + "/launched.txt"; }
    // Starts the program of "org.example.Tool" as a child process (the caller reaps it).
    static pid_t startTestApp() {
        pid_t child = fork();
        if (child == 0) {
            std::string program = root + "/bin/sonarel-test-app";
            execl(program.c_str(), program.c_str(), "60", static_cast<char*>(nullptr));
            _exit(127);
        }
        return child;
    }

    void SetUp() override {
        std::string pattern =
            std::filesystem::temp_directory_path().string() + "/launchservices.XXXXXX";
        root = mkdtemp(pattern.data());
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        // The system's MIME database stays visible so files get their content types.
        setenv("XDG_DATA_DIRS", (root + "/sysdata:/usr/share").c_str(), 1);
        unsetenv("XDG_CURRENT_DESKTOP");
        std::filesystem::create_directories(root + "/config");
        std::filesystem::create_directories(root + "/data/applications");
        std::filesystem::create_directories(root + "/bin");
        write(root + "/bin/record-args", "#!/bin/sh\necho \"$@\" >> " + launchedLog() + "\n");
        std::filesystem::permissions(root + "/bin/record-args", std::filesystem::perms::owner_all);
        std::filesystem::copy_file("/bin/sleep", root + "/bin/sonarel-test-app");
        desktopFile("sonarel-files", "Test Files", root + "/bin/record-args files %U",
                    "inode/directory;");
        desktopFile("sonarel-player", "Test Player", root + "/bin/record-args player %U",
                    "audio/x-aiff;");
        desktopFile("sonarel-browser", "Test Browser", root + "/bin/record-args browser %U",
                    "x-scheme-handler/http;");
        desktopFile("org.example.Tool", "Example Tool", root + "/bin/sonarel-test-app 60", "");
        write(root + "/config/mimeapps.list",
              "[Default Applications]\ninode/directory=sonarel-files.desktop\n"
              "audio/x-aiff=sonarel-player.desktop\n"
              "x-scheme-handler/http=sonarel-browser.desktop\n");
        // GIO keeps the folders it sees first: look once now, before any test moves HOME.
        LaunchServices::runningApplications();
        LaunchServices::defaultApplicationForURL("http://example.org/");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

private:
    static void write(const std::string& path, const std::string& text) {
        std::ofstream(path) << text;
    }
    static void desktopFile(const std::string& id, const std::string& name, const std::string& exec,
                            const std::string& mime) {
        write(app(id), "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec +
                           "\nMimeType=" + mime + "\n");
    }
};
