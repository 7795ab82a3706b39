#include "Carbon/Signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>

namespace Carbon {

const char* const kPlatformSignalNames[31] = {
    "HUP", "INT",  "QUIT", "ILL",    "TRAP", "ABRT",  "EMT",  "FPE",  "KILL", "BUS",  "SEGV",
    "SYS", "PIPE", "ALRM", "TERM",   "URG",  "STOP",  "TSTP", "CONT", "CHLD", "TTIN", "TTOU",
    "IO",  "XCPU", "XFSZ", "VTALRM", "PROF", "WINCH", "INFO", "USR1", "USR2"};

namespace {

struct NamedSignal {
    const char* name;
    int number;
};

constexpr NamedSignal kSystemSignals[] = {
    {"HUP", SIGHUP},       {"INT", SIGINT},   {"QUIT", SIGQUIT},   {"ILL", SIGILL},
    {"TRAP", SIGTRAP},     {"ABRT", SIGABRT}, {"FPE", SIGFPE},     {"KILL", SIGKILL},
    {"BUS", SIGBUS},       {"SEGV", SIGSEGV}, {"SYS", SIGSYS},     {"PIPE", SIGPIPE},
    {"ALRM", SIGALRM},     {"TERM", SIGTERM}, {"URG", SIGURG},     {"STOP", SIGSTOP},
    {"TSTP", SIGTSTP},     {"CONT", SIGCONT}, {"CHLD", SIGCHLD},   {"TTIN", SIGTTIN},
    {"TTOU", SIGTTOU},     {"IO", SIGIO},     {"XCPU", SIGXCPU},   {"XFSZ", SIGXFSZ},
    {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF}, {"WINCH", SIGWINCH}, {"USR1", SIGUSR1},
    {"USR2", SIGUSR2}};

} // namespace

int SignalNumberByName(const char* name) {
    if (name == nullptr) {
        return 0;
    }
    for (const NamedSignal& known : kSystemSignals) {
        if (std::strcmp(known.name, name) == 0) {
            return known.number;
        }
    }
    return 0;
}

int InstallSignalHandlerByName(const char* name, void (*handler)(int)) {
    int number = SignalNumberByName(name);
    if (number == 0 || number == SIGKILL || number == SIGSTOP) {
        return 0;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(number, &action, nullptr) != 0) {
        return errno;
    }
    return 0;
}

} // namespace Carbon
