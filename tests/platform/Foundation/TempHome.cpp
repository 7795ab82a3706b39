#include "TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                  "XDG_STATE_HOME", "TMPDIR"};
}

TempHome::TempHome() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/foundation.XXXXXX";
    path_ = mkdtemp(pattern.data());
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        saved_.emplace_back(name, value ? value : std::string("\x01"));
    }
    setenv("HOME", path_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path_ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (path_ + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (path_ + "/cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (path_ + "/state").c_str(), 1);
    setenv("TMPDIR", (path_ + "/tmp").c_str(), 1);
    std::filesystem::create_directories(path_ + "/config");
    std::filesystem::create_directories(path_ + "/tmp");
}

TempHome::~TempHome() {
    for (const auto& [name, value] : saved_) {
        if (value == "\x01") {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempHome::writeText(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
    std::ofstream(file(name), std::ios::binary) << text;
}

std::string TempHome::readText(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
