#pragma once
// Status codes of the common library. Functions return 0 for success, one of the negative codes
// below for the library's own failures, and pass codes of the system through unchanged.

#include "Carbon/MacTypes.h"

constexpr OSStatus kLibNoErr = 0;
constexpr OSStatus kLibErrGeneral = -7000;         // general failure
constexpr OSStatus kLibErrBadArgument = -7001;     // bad argument or object
constexpr OSStatus kLibErrBadState = -7002;        // not possible in the present state
constexpr OSStatus kLibErrUnsupported = -7003;     // unsupported
constexpr OSStatus kLibErrNoMemory = -7004;        // out of memory
constexpr OSStatus kLibErrNotFound = -7005;        // not found
constexpr OSStatus kLibErrExists = -7006;          // already exists
constexpr OSStatus kLibErrCancelled = -7007;       // cancelled
constexpr OSStatus kLibErrTimedOut = -7008;        // timed out
constexpr OSStatus kLibErrBadTextEncoding = -7009; // unsupported text encoding
