#pragma once
// Keeps the sound server's default output prompt while the system-audio service is offered: a
// reader of the output's monitor that asks for a short latency and drops what it reads until
// the output is prompt, then stays corked: its latency still holds the output to it, and the
// process is not woken for audio nobody uses.
//
// An output that nothing reads with a short latency renders up to seconds ahead of real time,
// and a virtual one (a null sink used to route programs' sound) does not take back what it
// rendered when a capture of its monitor later asks for less: that capture would receive
// nothing for as long, and a recording would begin seconds late. A sound card's output takes
// it back, so a hardware output is left alone (and may still suspend when idle). A virtual
// output found already far ahead when the reader comes is suspended and resumed once, which
// sets it back to real time (what it had rendered ahead was rendered for nobody).
//
// Runs on its own server connection's thread and follows the default output when it changes;
// when the server goes away it connects again, with growing pauses, while attempts are left.

#include <memory>
#include <string>

class PulseOutputKeeper {
public:
    // Connects to the sound server without waiting for it; nothing happens when none answers.
    PulseOutputKeeper();
    // Disconnects; returns once the connection's thread has ended.
    ~PulseOutputKeeper();
    PulseOutputKeeper(const PulseOutputKeeper&) = delete;
    PulseOutputKeeper& operator=(const PulseOutputKeeper&) = delete;

    // The name of the output kept prompt now (its monitor's reader gets data), or "". Any
    // thread.
    std::string keptOutput() const;

    struct Connection; // the server connection and its reader; internal

private:
    std::unique_ptr<Connection> connection_;
};
