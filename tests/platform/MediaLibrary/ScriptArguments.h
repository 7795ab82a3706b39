#pragma once
// Argument lists for handler calls of the library's script, and the error number of a failed
// call.

#include "AppleScript/AppleEventDescriptor.h"
#include "AppleScript/ScriptErrors.h"

#include <initializer_list>
#include <string>

inline NSAppleEventDescriptor args(std::initializer_list<NSAppleEventDescriptor> items) {
    NSAppleEventDescriptor list = NSAppleEventDescriptor::listDescriptor();
    for (const NSAppleEventDescriptor& item : items) {
        list.insertDescriptor(item, 0);
    }
    return list;
}

inline NSAppleEventDescriptor text(const std::string& s) {
    return NSAppleEventDescriptor::descriptorWithString(s);
}
