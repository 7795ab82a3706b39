#include "Carbon/RunLoopTimerHost.h"

namespace Carbon {

RunLoopTimerHost::RunLoopTimerHost(Foundation::RunLoop& loop) : loop_(loop) {}

RunLoopTimerHost::~RunLoopTimerHost() {
    for (auto& [id, slot] : slots_) {
        if (slot.timer) {
            slot.timer->invalidate();
        }
    }
}

void RunLoopTimerHost::arm(Slot& slot, double fromNowSeconds) {
    if (slot.timer) {
        slot.timer->invalidate();
        slot.timer.reset();
    }
    if (fromNowSeconds < 0) {
        return;
    }
    auto fire = slot.fire;
    slot.timer =
        Foundation::Timer::make(loop_.now().addingTimeInterval(fromNowSeconds), slot.period,
                                slot.period > 0, [fire](Foundation::Timer&) { (*fire)(); });
    loop_.addTimer(slot.timer, Foundation::kCommonModes);
}

std::uint64_t RunLoopTimerHost::addTimer(double firstFireSeconds, double periodSeconds,
                                         std::function<void()> fire) {
    std::uint64_t id = nextId_++;
    Slot& slot = slots_[id];
    slot.period = periodSeconds > 0 ? periodSeconds : 0;
    slot.fire = std::make_shared<std::function<void()>>(std::move(fire));
    arm(slot, firstFireSeconds);
    return id;
}

void RunLoopTimerHost::removeTimer(std::uint64_t id) {
    auto it = slots_.find(id);
    if (it == slots_.end()) {
        return;
    }
    if (it->second.timer) {
        it->second.timer->invalidate();
    }
    slots_.erase(it);
}

void RunLoopTimerHost::rescheduleTimer(std::uint64_t id, double nextFireSeconds) {
    auto it = slots_.find(id);
    if (it != slots_.end()) {
        arm(it->second, nextFireSeconds);
    }
}

} // namespace Carbon
