#include "Foundation/Log.h"

#include "Foundation/FileManager.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace Foundation {

std::string consoleLine(Date date, std::string_view program, int pid, std::string_view message) {
    double unix = date.unixTime();
    double whole = std::floor(unix);
    auto t = time_t(whole);
    int millis = std::min(999, int((unix - whole) * 1000.0));
    tm parts{};
    localtime_r(&t, &parts);
    char stamp[64];
    std::size_t n = strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
    std::snprintf(stamp + n, sizeof stamp - n, ".%03d", millis);
    std::string line = stamp;
    line += ' ';
    line += program;
    line += '[' + std::to_string(pid) + "] ";
    line += message;
    if (line.empty() || line.back() != '\n') {
        line += '\n';
    }
    return line;
}

void log(std::string_view message) {
    std::string line =
        consoleLine(Date::now(), program_invocation_short_name, int(::getpid()), message);
    FileManager::writeAll(STDERR_FILENO, line.data(), line.size());
}

void logFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(std::size_t(length > 0 ? length : 0) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    log(std::string_view(text.data(), text.size() - 1));
}

} // namespace Foundation
