#pragma once
// Status codes of the network library. Library codes (core/Status.h) and transport codes pass
// through unchanged.

#include "core/Status.h"

constexpr OSStatus kNetErrTransport = -7100;    // a transport call failed
constexpr OSStatus kNetErrNoTransport = -7101;  // the transport is not available
constexpr OSStatus kNetErrNoProvider = -7102;   // a provider could not be opened
constexpr OSStatus kNetErrBind = -7103;         // binding to the local address failed
constexpr OSStatus kNetErrNameRegister = -7104; // registering an AppleTalk name failed
constexpr OSStatus kNetErrConnect = -7105;      // a connection could not be made or accepted
constexpr OSStatus kNetErrNoAddress = -7108;    // no address (none local, none found)
constexpr OSStatus kNetErrBadState = -7109;     // the endpoint's state does not allow it
constexpr OSStatus kNetErrRefused = -7110;      // the peer refused or dropped the connection
