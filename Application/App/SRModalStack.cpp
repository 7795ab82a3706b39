#include "SRModalStack.h"

#include "Application/Views/SRViewNotifications.h"

void SRModalStack::begin(AppKit::Window& window) {
    mCenter.post(kSRAppBeginModal);
    mWindows.push_back(&window);
}

void SRModalStack::returned(AppKit::Window& window) {
    if (!mWindows.empty() && mWindows.back() == &window) {
        mWindows.pop_back();
        mCenter.post(kSRAppEndModal);
    }
}

bool SRModalStack::stop() {
    mCenter.post(kSRAppEndModal);
    if (mWindows.empty()) {
        return false;
    }
    mWindows.pop_back();
    return true;
}

void SRModalStack::maintainOrder() const {
    for (std::size_t i = 1; i < mWindows.size(); ++i) {
        mWindows[i]->orderAbove(*mWindows[i - 1]);
    }
}
