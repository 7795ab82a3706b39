#include "core/SharedLibrary.h"

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <unistd.h>

#include "core/CString.h"

namespace {

// Names pass through length-prefixed form, as the platform's loader took them: at most 255
// bytes, and a name that does not fit is not looked up at all.
bool boundedName(const char* name, char (&out)[256]) {
    if (name == nullptr || name[0] == '\0' || CStr_Length(name) > 255) {
        return false;
    }
    Str255 pascal;
    CStr_ToPString(pascal, name);
    PStr_ToCString(out, pascal);
    return true;
}

void* symbolOf(const char* libraryName, const char* symbolName, int extraFlags) {
    char library[256];
    char symbol[256];
    if (!boundedName(libraryName, library) || !boundedName(symbolName, symbol)) {
        return nullptr;
    }
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL | extraFlags);
    if (handle == nullptr) {
        return nullptr;
    }
    // Loaded libraries stay loaded: the address must stay valid for the caller.
    return dlsym(handle, symbol);
}

// The Frameworks folder beside the executable, found once; empty when it cannot be found.
const std::string& frameworksFolder() {
    static std::once_flag once;
    static std::string folder;
    std::call_once(once, [] {
        char path[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (length <= 0) {
            return;
        }
        path[length] = '\0';
        char* slash = std::strrchr(path, '/');
        if (slash == nullptr) {
            return;
        }
        *slash = '\0';
        folder = std::string(path) + "/Frameworks";
    });
    return folder;
}

std::string textOf(CFStringRef string) {
    const char* text = CFStringGetCStringPtr(string, kCFStringEncodingUTF8);
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace

void* Loader_FindLoadedSymbol(const char* libraryName, const char* symbolName) {
    return symbolOf(libraryName, symbolName, RTLD_NOLOAD);
}

void* Loader_LoadSymbol(const char* libraryName, const char* symbolName) {
    return symbolOf(libraryName, symbolName, 0);
}

void* Loader_FrameworkFunction(CFStringRef frameworkName, CFStringRef functionName) {
    const std::string& folder = frameworksFolder();
    std::string framework = textOf(frameworkName);
    std::string function = textOf(functionName);
    // A framework is named, never a path: no separators, no parent references.
    if (folder.empty() || framework.empty() || function.empty() ||
        framework.find('/') != std::string::npos || framework == "." || framework == "..") {
        return nullptr;
    }
    std::string path = folder + "/lib" + framework + ".so";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return nullptr;
    }
    void* address = dlsym(handle, function.c_str());
    if (address == nullptr) {
        dlclose(handle); // only a bundle that served stays loaded
    }
    return address;
}
