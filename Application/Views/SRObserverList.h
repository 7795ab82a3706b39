#pragma once
// The notifications a view follows for its whole life: each name with an action that ignores
// the notification's contents. The observers go with the list. Main thread.

#include "Foundation/NotificationCenter.h"

#include <functional>
#include <vector>

class SRObserverList {
public:
    void observe(const char* name, std::function<void()> action);

private:
    std::vector<Foundation::ObserverToken> tokens_;
};
