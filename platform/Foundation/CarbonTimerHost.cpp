#include "Foundation/CarbonTimerHost.h"

namespace Foundation {

CarbonTimerHost::CarbonTimerHost(RunLoop& loop) : loop_(loop) {}

CarbonTimerHost::~CarbonTimerHost() {
    for (auto& [id, slot] : slots_) {
        if (slot.timer) {
            slot.timer->invalidate();
        }
    }
}

void CarbonTimerHost::arm(Slot& slot, double fromNowSeconds) {
    if (slot.timer) {
        slot.timer->invalidate();
        slot.timer.reset();
    }
    if (fromNowSeconds < 0) {
        return;
    }
    auto fire = slot.fire;
    slot.timer = Timer::make(loop_.now().addingTimeInterval(fromNowSeconds), slot.period,
                             slot.period > 0, [fire](Timer&) { (*fire)(); });
    loop_.addTimer(slot.timer, kCommonModes);
}

std::uint64_t CarbonTimerHost::addTimer(double firstFireSeconds, double periodSeconds,
                                        std::function<void()> fire) {
    std::uint64_t id = nextId_++;
    Slot& slot = slots_[id];
    slot.period = periodSeconds > 0 ? periodSeconds : 0;
    slot.fire = std::make_shared<std::function<void()>>(std::move(fire));
    arm(slot, firstFireSeconds);
    return id;
}

void CarbonTimerHost::removeTimer(std::uint64_t id) {
    auto it = slots_.find(id);
    if (it == slots_.end()) {
        return;
    }
    if (it->second.timer) {
        it->second.timer->invalidate();
    }
    slots_.erase(it);
}

void CarbonTimerHost::rescheduleTimer(std::uint64_t id, double nextFireSeconds) {
    auto it = slots_.find(id);
    if (it != slots_.end()) {
        arm(it->second, nextFireSeconds);
    }
}

} // namespace Foundation
