#pragma once
// The error that a failing Foundation call hands back through its optional Error* argument.

#include <string>

namespace Foundation {

struct Error {
    enum Code {
        None = 0,
        FileNotFound,    // nothing at the path
        FileExists,      // something is already at the path
        FileReadFailed,  // the file could not be read
        FileWriteFailed, // the file could not be written
        NotSupported,    // the file system refuses the operation (extended attributes)
        DamagedData,     // bytes that are not what they claim to be
        WrongType,       // a value of another type than asked for
        UnknownClass,    // a class name outside the allow-list
        LimitExceeded,   // a count, size or depth beyond the sane bounds
        InvalidArgument, // a bad name, path or value from the caller or an archive
    };
    Code code = None;
    int posixError = 0; // errno when a system call failed, else 0
    std::string message;

    explicit operator bool() const { return code != None; }
};

// Fills *error when error is not null; returns false so callers can `return fail(...)`.
bool fail(Error* error, Error::Code code, std::string message, int posixError = 0);

} // namespace Foundation
