#pragma once
// A script's end of scripting: a connection to a running application's script socket (a
// ScriptTarget whose requests go over the socket and wait for the reply), and the
// environment that finds applications by name for scripts. The server must run as the same
// user (checked with SO_PEERCRED). A connection is used by one thread at a time; the thread
// must not be the application's own main thread (that one tells its own target directly).

#include "AppleScript/ScriptEnvironment.h"

#include <map>
#include <memory>
#include <string>

struct ScriptRequest;

constexpr double kDefaultScriptTimeout = 120.0; // seconds a script waits for one reply
constexpr OSStatus connectionInvalid = -609;

class ScriptConnection : public ScriptTarget {
public:
    // Connects and reads the application's vocabulary; none with *error set: procNotFound
    // when the application is not running (no socket, nobody answering, another user's),
    // errScriptServerBusy when it runs but has no place for another script.
    static std::unique_ptr<ScriptConnection> open(const std::string& applicationName,
                                                  double timeoutSeconds, ScriptError* error);
    ~ScriptConnection() override;

    const ScriptVocabulary& scriptVocabulary() const override { return vocabulary_; }
    ScriptReply getProperty(FourCharCode property) override;
    ScriptReply setProperty(FourCharCode property, const NSAppleEventDescriptor& value) override;
    ScriptReply handleCommand(AEEventClass eventClass, AEEventID eventID,
                              const std::optional<NSAppleEventDescriptor>& direct) override;
    // Whether the application has closed its end (at its idle limit, say); the next request
    // opens the connection again.
    bool closedByPeer() const;

private:
    ScriptConnection(std::string name, double timeoutSeconds)
        : name_(std::move(name)), timeout_(timeoutSeconds) {}
    // Opens the socket and reads the vocabulary; on success the connection uses the new socket.
    bool connect(ScriptError* error);
    ScriptReply exchange(const ScriptRequest& request);
    std::uint32_t timeoutMilliseconds() const;

    std::string name_;
    int fd_ = -1;
    double timeout_;
    ScriptVocabulary vocabulary_;
};

// Finds applications by name: an application served by this process when asked on the main
// thread, otherwise a connection to its socket, kept for the environment's lifetime. An
// application that is not running is started when its program is found, and waited for up
// to 30 s.
class ScriptClientEnvironment : public ScriptEnvironment {
public:
    explicit ScriptClientEnvironment(double timeoutSeconds = kDefaultScriptTimeout)
        : timeout_(timeoutSeconds) {}
    ScriptTarget* targetForApplication(const std::string& name, ScriptError* error) override;

private:
    static constexpr int kLaunchWaitSteps = 300;
    static constexpr unsigned kLaunchWaitStepMicroseconds = 100000;
    std::unique_ptr<ScriptConnection> waitForLaunchedApplication(const std::string& name,
                                                                 ScriptError* error);

    double timeout_;
    std::map<std::string, std::unique_ptr<ScriptConnection>> connections_;
};
