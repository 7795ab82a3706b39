#include "Automator/AMActionPlugin.h"

#include "Foundation/ValueFwd.h"

#include <dlfcn.h>

namespace Automator {
namespace {

std::string lastLoaderError() {
    const char* text = ::dlerror();
    return text ? text : "unknown loader error";
}

} // namespace

std::unique_ptr<AMActionPlugin> AMActionPlugin::load(const std::string& path, std::string* error) {
    auto fail = [&](std::string message) -> std::unique_ptr<AMActionPlugin> {
        if (error) {
            *error = std::move(message);
        }
        return nullptr;
    };
    if (path.empty()) {
        return fail("no plug-in path given");
    }
    // A name without a slash would make the loader search the library path: load the file
    // the user named instead.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // Kept loaded to the end of the process: libraries the plug-in pulled in may have
    // registered exit work that must not outlive their code.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        return fail("cannot load the plug-in " + path + ": " + lastLoaderError());
    }
    ::dlerror();
    void* symbol = ::dlsym(handle, kAMBundleActionEntryPoint);
    if (!symbol) {
        ::dlclose(handle);
        return fail(path + " is not an action plug-in: it has no " +
                    std::string(kAMBundleActionEntryPoint));
    }
    auto create = reinterpret_cast<AMCreateBundleActionFunction>(symbol);
    std::unique_ptr<AMBundleAction> action(create());
    if (!action) {
        ::dlclose(handle);
        return fail(path + " made no action");
    }
    action->useDefaultParameters();
    return std::unique_ptr<AMActionPlugin>(new AMActionPlugin(handle, std::move(action), path));
}

AMActionPlugin::AMActionPlugin(void* handle, std::unique_ptr<AMBundleAction> action,
                               std::string path)
    : handle_(handle), action_(std::move(action)), path_(std::move(path)) {}

AMActionPlugin::~AMActionPlugin() {
    action_.reset();
    ::dlclose(handle_);
}

} // namespace Automator
