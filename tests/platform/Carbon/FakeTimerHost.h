#pragma once
// A main loop for tests: it keeps the event-loop timers it is given and fires them when the
// test says so.

#include "Carbon/EventLoopTimer.h"

#include <cstdint>
#include <functional>
#include <map>

class FakeTimerHost final : public Carbon::EventLoopTimerHost {
public:
    struct Timer {
        double first;
        double period;
        std::function<void()> fire;
    };

    FakeTimerHost() { Carbon::SetMainEventLoopTimerHost(this); }
    ~FakeTimerHost() override { Carbon::SetMainEventLoopTimerHost(nullptr); }
    FakeTimerHost(const FakeTimerHost&) = delete;
    FakeTimerHost& operator=(const FakeTimerHost&) = delete;

    std::uint64_t addTimer(double first, double period, std::function<void()> fire) override {
        timers[++lastId] = Timer{first, period, std::move(fire)};
        return lastId;
    }
    void removeTimer(std::uint64_t id) override { timers.erase(id); }
    void rescheduleTimer(std::uint64_t id, double next) override { timers.at(id).first = next; }

    // Fires every timer once, as a pass of the loop would; one-shot timers are then dropped.
    void fireAll() {
        auto copy = timers;
        for (auto& [id, timer] : copy) {
            if (timers.count(id) == 0) {
                continue;
            }
            if (timer.period <= 0) {
                timers.erase(id);
            }
            timer.fire();
        }
    }

    std::map<std::uint64_t, Timer> timers;
    std::uint64_t lastId = 0;
};
