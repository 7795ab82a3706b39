#pragma once
// Where an application's script socket lives: one folder per user, $XDG_RUNTIME_DIR/sonarel,
// or sonarel-<uid> under $TMPDIR (else /tmp) when no runtime folder is set. The folder must be
// the user's own real folder with mode 0700; the socket inside is named after the
// application. Any thread.

#include <optional>
#include <string>

// The folder, made when create is set; none with *problem worded when it is missing or not
// safe (a link, another owner, open to others).
std::optional<std::string> ScriptSocketFolder(bool create, std::string* problem);
// The socket's path for an application ("Sonarel Pro" -> <folder>/Sonarel Pro.sock).
std::optional<std::string> ScriptSocketPath(const std::string& applicationName, bool create,
                                            std::string* problem);
