#pragma once
// An action plug-in loaded from its shared library, with the action it made. Main thread.

#include "Automator/AMBundleAction.h"

#include <memory>
#include <string>

namespace Automator {

class AMActionPlugin {
public:
    // Loads the shared library at path (a bare name is taken from the current folder, never
    // from the library search path), makes its action and gives it its default parameters.
    // nullptr with *error set when the file cannot be loaded, lacks the entry point or makes
    // no action.
    static std::unique_ptr<AMActionPlugin> load(const std::string& path, std::string* error);

    // Deletes the action before the library is let go.
    ~AMActionPlugin();
    AMActionPlugin(const AMActionPlugin&) = delete;
    AMActionPlugin& operator=(const AMActionPlugin&) = delete;

    AMBundleAction& action() { return *action_; }
    const std::string& path() const { return path_; }

private:
    AMActionPlugin(void* handle, std::unique_ptr<AMBundleAction> action, std::string path);

    void* handle_;
    std::unique_ptr<AMBundleAction> action_;
    std::string path_;
};

} // namespace Automator
