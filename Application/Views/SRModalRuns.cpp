#include "SRModalRuns.h"

#include "SRViewNotifications.h"

SRModalRuns::SRModalRuns(std::function<void()> began, std::function<void()> ended)
    : began_(std::move(began)), ended_(std::move(ended)) {
    observers_.observe(kSRAppBeginModal, [this] {
        ++depth_;
        if (began_) {
            began_();
        }
    });
    observers_.observe(kSRAppEndModal, [this] {
        if (depth_ > 0) {
            --depth_;
        }
        if (depth_ == 0 && ended_) {
            ended_();
        }
    });
}
