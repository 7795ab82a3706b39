#pragma once
// The console log: one line "2001-01-01 00:00:00.000 program[pid] message" on standard error,
// written with a single write so lines of several threads do not mix. Any thread.

#include "Foundation/Date.h"

#include <string>
#include <string_view>

namespace Foundation {

void log(std::string_view message);
// printf-style.
void logFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The line as log() writes it (local time, with a trailing newline).
std::string consoleLine(Date date, std::string_view program, int pid, std::string_view message);

} // namespace Foundation
