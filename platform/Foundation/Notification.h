#pragma once
// One posted notification, as its observers are handed it (NotificationCenter.h posts it).

#include "Foundation/Value.h"

#include <string>

namespace Foundation {

struct Notification {
    std::string name;
    // The poster, compared by identity when observers filter by object; may be null.
    const void* object = nullptr;
    // The notification's object when it is plain data (a dictionary of parameters, say).
    Value value;
    Dictionary userInfo;
};

} // namespace Foundation
