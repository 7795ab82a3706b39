#pragma once
// Where a script finds the applications it tells: by name, a target that answers its
// vocabulary and its requests (a connection to the running application, or an object in this
// process for tests). Targets stay valid for the environment's lifetime.

#include "AppleScript/ScriptErrors.h"
#include "AppleScript/ScriptTarget.h"

#include <string>

class ScriptEnvironment {
public:
    virtual ~ScriptEnvironment() = default;
    // The application's target; nullptr with *error set (procNotFound when it is not running).
    virtual ScriptTarget* targetForApplication(const std::string& name, ScriptError* error) = 0;
};
