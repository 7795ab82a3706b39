#pragma once
// A temporary home folder for one test: HOME, XDG_*_HOME and TMPDIR point into it while the
// object lives, and the folder is removed afterwards.

#include <string>
#include <utility>
#include <vector>

class TempHome {
public:
    TempHome();
    ~TempHome();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void writeText(const std::string& name, const std::string& text) const;
    std::string readText(const std::string& name) const;

private:
    std::string path_;
    std::vector<std::pair<std::string, std::string>> saved_;
};
