#pragma once
// Whether the application runs a modal window, as its begin and end notifications tell:
// runs nest (the preferences run the sound settings), so only the end of the outermost run
// ends the count. An end without a begin (a stop with no run) finds none running. Main thread.

#include "SRObserverList.h"

#include <functional>

class SRModalRuns {
public:
    // began: at every begin, nested or not; ended: when no run is left.
    SRModalRuns(std::function<void()> began, std::function<void()> ended);
    SRModalRuns(const SRModalRuns&) = delete;
    SRModalRuns& operator=(const SRModalRuns&) = delete;

    bool running() const { return depth_ > 0; }

private:
    int depth_ = 0;
    std::function<void()> began_;
    std::function<void()> ended_;
    SRObserverList observers_;
};
