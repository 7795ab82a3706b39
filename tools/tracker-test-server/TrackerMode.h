#pragma once
// The full fake tracker of tracker-test-server (--tracker): sessions, records, the request
// queue's commands, relays, introductions and probes, over UDP on 127.0.0.1 with a probe socket
// on 127.0.0.2 and TCP probes back to the client's port. Written from the message tables alone.

#include <string>

struct TrackerModeOptions {
    std::string version = "1.2.0";
    std::string password; // refuse logins with another "$PASS" when not empty
    int limitMilliseconds = 20000;
    int dropEvery = 0;      // drop every n-th request (0: none)
    int duplicateEvery = 0; // answer every n-th request twice
    int delayMilliseconds = 0;
};

// A socket bound to host (any port) and its port; -1 when it cannot be made.
int BoundSocketOn(int type, unsigned host);
int PortOfSocket(int fd);

// Parses the options after --tracker; false on a bad one.
bool ParseTrackerOptions(int argc, char** argv, int first, TrackerModeOptions* options);
// Serves until the limit passes. Prints "UDP <port>" and "PROBE <port>", then "GOT <text>" for
// each request (a "$PASS" value shown as "***").
int RunTracker(const TrackerModeOptions& options);
