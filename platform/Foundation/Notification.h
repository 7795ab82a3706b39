#pragma once
// One posted notification, as its observers are handed it (NotificationCenter.h posts it).
// Its value and user info are held out of line, so that an observer that reads only the name
// (most do) needs only the names of the value types.

#include "Foundation/ValueFwd.h"

#include <memory>
#include <string>
#include <string_view>

namespace Foundation {

struct Notification {
    Notification();
    Notification(std::string name, const void* object, Value value, Dictionary userInfo);
    Notification(const Notification& other);
    Notification(Notification&& other) noexcept;
    Notification& operator=(const Notification& other);
    Notification& operator=(Notification&& other) noexcept;
    ~Notification();

    std::string name;
    // The poster, compared by identity when observers filter by object; may be null.
    const void* object = nullptr;

    // The notification's object when it is plain data (a dictionary of parameters, say); null
    // when it has none.
    const Value& value() const;
    void setValue(Value value);
    // Empty when it has none.
    const Dictionary& userInfo() const;
    // The text under key of the user info; null when there is none.
    const std::string* userInfoString(std::string_view key) const;
    void setUserInfo(Dictionary userInfo);

private:
    struct Payload;
    Payload& payload();
    // None while the value is null and the user info empty (a notification by name alone).
    std::unique_ptr<Payload> payload_;
};

} // namespace Foundation
