#pragma once
// Runs a piece of a test in a forked child, so that process-wide state (registries, signal
// handlers, exit procedures) starts from what the parent had and dies with the child. The
// child's standard output is collected.

#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct ChildResult {
    int status = -1;    // exit status, or -1 when the child did not exit normally
    std::string output; // what the child wrote to standard output
};

inline ChildResult RunInChild(const std::function<int()>& body) {
    int pipeEnds[2];
    ChildResult result;
    if (pipe(pipeEnds) != 0) {
        return result;
    }
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        int status = body();
        std::fflush(nullptr);
        std::exit(status);
    }
    close(pipeEnds[1]);
    char chunk[256];
    ssize_t got;
    while ((got = read(pipeEnds[0], chunk, sizeof(chunk))) > 0) {
        result.output.append(chunk, std::size_t(got));
    }
    close(pipeEnds[0]);
    int raw = 0;
    waitpid(child, &raw, 0);
    if (WIFEXITED(raw)) {
        result.status = WEXITSTATUS(raw);
    }
    return result;
}
