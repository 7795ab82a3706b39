#include "AppleScript/AppleEventDescriptor.h"

#include "Foundation/Value.h"

#include <charconv>
#include <cmath>

NSAppleEventDescriptor NSAppleEventDescriptor::descriptorWithString(std::string text) {
    NSAppleEventDescriptor d;
    d.type_ = typeUnicodeText;
    d.text_ = std::move(text);
    return d;
}

NSAppleEventDescriptor NSAppleEventDescriptor::descriptorWithInt32(std::int32_t value) {
    NSAppleEventDescriptor d;
    d.type_ = typeSInt32;
    d.integer_ = value;
    return d;
}

NSAppleEventDescriptor NSAppleEventDescriptor::descriptorWithDouble(double value) {
    NSAppleEventDescriptor d;
    d.type_ = typeIEEE64BitFloatingPoint;
    d.real_ = value;
    return d;
}

NSAppleEventDescriptor NSAppleEventDescriptor::descriptorWithBoolean(bool value) {
    NSAppleEventDescriptor d;
    d.type_ = typeBoolean;
    d.integer_ = value ? 1 : 0;
    return d;
}

NSAppleEventDescriptor NSAppleEventDescriptor::descriptorWithTypeCode(FourCharCode code) {
    NSAppleEventDescriptor d;
    d.type_ = typeType;
    d.integer_ = code;
    return d;
}

NSAppleEventDescriptor NSAppleEventDescriptor::descriptorWithEnumCode(FourCharCode code) {
    NSAppleEventDescriptor d;
    d.type_ = typeEnumerated;
    d.integer_ = code;
    return d;
}

NSAppleEventDescriptor NSAppleEventDescriptor::listDescriptor() {
    NSAppleEventDescriptor d;
    d.type_ = typeAEList;
    return d;
}

NSAppleEventDescriptor NSAppleEventDescriptor::recordDescriptor() {
    NSAppleEventDescriptor d;
    d.type_ = typeAERecord;
    return d;
}

NSAppleEventDescriptor NSAppleEventDescriptor::recordDescriptor(
    std::vector<std::pair<AEKeyword, NSAppleEventDescriptor>> fields) {
    NSAppleEventDescriptor d = recordDescriptor();
    d.fields_ = std::move(fields);
    return d;
}

NSAppleEventDescriptor NSAppleEventDescriptor::appleEvent(AEEventClass eventClass,
                                                          AEEventID eventID, pid_t targetProcess,
                                                          std::int16_t returnID,
                                                          std::int32_t transactionID) {
    NSAppleEventDescriptor d;
    d.type_ = typeAppleEvent;
    d.eventClass_ = eventClass;
    d.eventID_ = eventID;
    d.target_ = targetProcess;
    d.returnID_ = returnID;
    d.transactionID_ = transactionID;
    return d;
}

std::optional<std::string> NSAppleEventDescriptor::stringValue() const {
    switch (type_) {
    case typeUnicodeText:
        return text_;
    case typeSInt32:
        return std::to_string(integer_);
    case typeBoolean:
        return std::string(integer_ ? "true" : "false");
    case typeIEEE64BitFloatingPoint: {
        char buffer[64];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, real_);
        return ec == std::errc() ? std::optional<std::string>(std::string(buffer, end))
                                 : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

double NSAppleEventDescriptor::doubleValue() const {
    switch (type_) {
    case typeSInt32:
    case typeBoolean:
        return double(integer_);
    case typeIEEE64BitFloatingPoint:
        return real_;
    case typeUnicodeText: {
        double value = 0;
        const char* begin = text_.data();
        std::from_chars(begin, begin + text_.size(), value);
        return value;
    }
    default:
        return 0;
    }
}

std::int32_t NSAppleEventDescriptor::int32Value() const {
    double value = type_ == typeSInt32 ? double(integer_) : doubleValue();
    if (!std::isfinite(value) || value >= 2147483648.0 || value < -2147483648.0) {
        return 0; // does not fit: no value, as a failed coercion gives
    }
    return std::int32_t(value);
}

bool NSAppleEventDescriptor::booleanValue() const {
    switch (type_) {
    case typeBoolean:
    case typeSInt32:
        return integer_ != 0;
    case typeIEEE64BitFloatingPoint:
        return real_ != 0;
    case typeUnicodeText:
        return text_ == "true";
    default:
        return false;
    }
}

FourCharCode NSAppleEventDescriptor::typeCodeValue() const {
    return type_ == typeType ? FourCharCode(integer_) : 0;
}

FourCharCode NSAppleEventDescriptor::enumCodeValue() const {
    return type_ == typeEnumerated ? FourCharCode(integer_) : 0;
}

std::size_t NSAppleEventDescriptor::numberOfItems() const {
    if (type_ == typeAEList) {
        return items_.size();
    }
    return type_ == typeAERecord ? fields_.size() : 0;
}

std::optional<NSAppleEventDescriptor>
NSAppleEventDescriptor::descriptorAtIndex(std::size_t index) const {
    if (index == 0 || index > numberOfItems()) {
        return std::nullopt;
    }
    return type_ == typeAEList ? items_[index - 1] : fields_[index - 1].second;
}

AEKeyword NSAppleEventDescriptor::keywordForDescriptorAtIndex(std::size_t index) const {
    if (type_ != typeAERecord || index == 0 || index > fields_.size()) {
        return 0;
    }
    return fields_[index - 1].first;
}

void NSAppleEventDescriptor::insertDescriptor(NSAppleEventDescriptor descriptor,
                                              std::size_t index) {
    if (type_ != typeAEList) {
        return;
    }
    if (index == 0 || index > items_.size()) {
        items_.push_back(std::move(descriptor));
    } else {
        items_.insert(items_.begin() + std::ptrdiff_t(index - 1), std::move(descriptor));
    }
}

void NSAppleEventDescriptor::setDescriptor(NSAppleEventDescriptor descriptor, AEKeyword keyword) {
    if (type_ != typeAERecord && type_ != typeAppleEvent) {
        return;
    }
    for (auto& field : fields_) {
        if (field.first == keyword) {
            field.second = std::move(descriptor);
            return;
        }
    }
    fields_.emplace_back(keyword, std::move(descriptor));
}

std::optional<NSAppleEventDescriptor>
NSAppleEventDescriptor::descriptorForKeyword(AEKeyword keyword) const {
    for (const auto& field : fields_) {
        if (field.first == keyword) {
            return field.second;
        }
    }
    return std::nullopt;
}

Foundation::Dictionary AppleScriptErrorInfo(OSStatus number, const std::string& message) {
    Foundation::Dictionary info;
    info.set(NSAppleScriptErrorNumber, int(number));
    info.set(NSAppleScriptErrorMessage, message);
    info.set(NSAppleScriptErrorBriefMessage, message);
    return info;
}

std::optional<NSAppleEventDescriptor> AppleScriptFail(Foundation::Dictionary* errorInfo,
                                                      OSStatus number, const std::string& message) {
    if (errorInfo) {
        *errorInfo = AppleScriptErrorInfo(number, message);
    }
    return std::nullopt;
}
