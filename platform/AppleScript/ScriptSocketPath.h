#pragma once
// Where an application's script socket lives: one folder per user, $XDG_RUNTIME_DIR/sonarel,
// or sonarel-<uid> under $TMPDIR (else /tmp) when no runtime folder is set. The folder must be
// the user's own real folder with mode 0700; the socket inside is named after the
// application. A server may also publish its socket where every client of the same user and
// home finds it, whatever their runtime and temporary folders: in a lock file of a private
// folder of the caches folder ($XDG_CACHE_HOME, else ~/.cache), which names the socket while
// its server lives. Any thread.

#include <optional>
#include <string>

// The folder, made when create is set; none with *problem worded when it is missing or not
// safe (a link, another owner, open to others).
std::optional<std::string> ScriptSocketFolder(bool create, std::string* problem);
// The socket's path for an application ("Sonarel Pro" -> <folder>/Sonarel Pro.sock).
std::optional<std::string> ScriptSocketPath(const std::string& applicationName, bool create,
                                            std::string* problem);

// The lock file through which the application's server publishes its socket; empty when no
// private folder could be had for it.
std::string ScriptSocketLockPath(const std::string& applicationName);
// The socket a live server of the application published; none when no server holds the lock.
std::optional<std::string> PublishedScriptSocketPath(const std::string& applicationName);
