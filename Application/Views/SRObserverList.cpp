#include "SRObserverList.h"

void SRObserverList::observe(const char* name, std::function<void()> action) {
    tokens_.push_back(Foundation::NotificationCenter::defaultCenter().addObserver(
        name, nullptr,
        [action = std::move(action)](const Foundation::Notification&) { action(); }));
}
