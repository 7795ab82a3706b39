#include "Calendar/CalendarLog.h"

#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"
#include "Foundation/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace Calendars {

namespace FM = Foundation::FileManager;

std::string calendarLogPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string folder = state && state[0] == '/' ? std::string(state)
                                                  : Foundation::Folders::homeFolder() +
                                                        "/.local/state";
    return folder + "/sonarel/calendar.log";
}

void reportCalendarProblem(const std::string& message) {
    Foundation::log(message);
    static bool opened = [] {
        ::openlog(program_invocation_short_name, LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    ::syslog(LOG_WARNING, "%s", message.c_str());

    const std::string path = calendarLogPath();
    FM::createDirectory(path.substr(0, path.find_last_of('/')), true);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && std::size_t(st.st_size) >= kMaxCalendarLogBytes) {
        std::rename(path.c_str(), (path + ".old").c_str());
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW |
                                      O_NONBLOCK | O_NOCTTY,
                    0600);
    if (fd < 0) {
        return;
    }
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::string line = Foundation::consoleLine(Foundation::Date::now(),
                                                   program_invocation_short_name,
                                                   int(::getpid()), message);
        FM::writeAll(fd, line.data(), line.size());
    }
    ::close(fd);
}

void CalendarProblemTeller::tell(const std::string& message) {
    if (current_.insert(message).second && previous_.count(message) == 0) {
        reportCalendarProblem(message);
    }
}

void CalendarProblemTeller::endRound() {
    previous_ = std::move(current_);
    current_.clear();
}

} // namespace Calendars
