#include "Foundation/Notification.h"

#include "Foundation/Value.h"

#include <utility>

namespace Foundation {

struct Notification::Payload {
    Value value;
    Dictionary userInfo;
};

namespace {
const Value kNoValue;
const Dictionary kNoUserInfo;
} // namespace

Notification::Notification() = default;

Notification::Notification(std::string name, const void* object, Value value, Dictionary userInfo)
    : name(std::move(name)), object(object) {
    if (!value.isNull() || !userInfo.empty()) {
        payload_ = std::make_unique<Payload>(Payload{std::move(value), std::move(userInfo)});
    }
}

Notification::Notification(const Notification& other)
    : name(other.name), object(other.object),
      payload_(other.payload_ ? std::make_unique<Payload>(*other.payload_) : nullptr) {}

Notification::Notification(Notification&& other) noexcept = default;

Notification& Notification::operator=(const Notification& other) {
    if (this != &other) {
        *this = Notification(other);
    }
    return *this;
}

Notification& Notification::operator=(Notification&& other) noexcept = default;

Notification::~Notification() = default;

const Value& Notification::value() const {
    return payload_ ? payload_->value : kNoValue;
}

void Notification::setValue(Value value) {
    payload().value = std::move(value);
}

const Dictionary& Notification::userInfo() const {
    return payload_ ? payload_->userInfo : kNoUserInfo;
}

const std::string* Notification::userInfoString(std::string_view key) const {
    const Value* text = userInfo().find(key);
    return text ? text->string() : nullptr;
}

void Notification::setUserInfo(Dictionary userInfo) {
    payload().userInfo = std::move(userInfo);
}

Notification::Payload& Notification::payload() {
    if (!payload_) {
        payload_ = std::make_unique<Payload>();
    }
    return *payload_;
}

} // namespace Foundation
