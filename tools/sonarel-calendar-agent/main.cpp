// sonarel-calendar-agent [--once] [--print] [--now SECONDS] [--since SECONDS]
//                        [--calendars FOLDER] [--state FILE] [--interval SECONDS]
//                        [--max-passes N]
// Reads the calendars and opens the file of every open-file alarm whose time has come. Without
// --once it passes every interval (10 s) until SIGINT or SIGTERM or --max-passes. Times are
// Unix seconds; --now fixes the time of a --once pass, --since the end of the previous pass.
// --print writes "open <path>" lines instead of opening the files.
#include "Calendar/CalendarAlarms.h"

#include "Foundation/Clock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> gStop{false};

void onSignal(int) {
    gStop.store(true);
}

int usage() {
    std::fprintf(stderr,
                 "usage: sonarel-calendar-agent [--once] [--print] [--now SECONDS] "
                 "[--since SECONDS] [--calendars FOLDER] [--state FILE] [--interval SECONDS] "
                 "[--max-passes N]\n");
    return 2;
}

bool number(const char* text, double* out) {
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0') {
        return false;
    }
    *out = value;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    bool once = false, print = false;
    std::optional<double> now, since;
    double interval = 10, maxPasses = 0;
    Calendars::AlarmAgent::Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        double value = 0;
        if (arg == "--once") {
            once = true;
        } else if (arg == "--print") {
            print = true;
        } else if ((arg == "--now" || arg == "--since" || arg == "--interval" ||
                    arg == "--max-passes") &&
                   hasValue && number(argv[i + 1], &value)) {
            ++i;
            if (arg == "--now") {
                now = value;
            } else if (arg == "--since") {
                since = value;
            } else if (arg == "--interval") {
                interval = value;
            } else {
                maxPasses = value;
            }
        } else if (arg == "--calendars" && hasValue) {
            options.calendarsFolder = argv[++i];
        } else if (arg == "--state" && hasValue) {
            options.statePath = argv[++i];
        } else {
            return usage();
        }
    }
    if (print) {
        options.opener = [](const std::string& path) {
            std::printf("open %s\n", path.c_str());
            std::fflush(stdout);
            return true;
        };
    }
    Calendars::AlarmAgent agent(std::move(options));
    if (once) {
        Foundation::Date at = now ? Foundation::Date::fromUnixTime(*now) : Foundation::Date::now();
        std::optional<Foundation::Date> previous;
        if (since) {
            previous = Foundation::Date::fromUnixTime(*since);
        }
        agent.runOnce(at, previous);
        return 0;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    Foundation::SystemClock clock;
    agent.run(clock, interval, maxPasses > 0 && maxPasses < 1e9 ? std::size_t(maxPasses) : 0,
              gStop);
    return 0;
}
