#include "Foundation/KeyedArchiver.h"

#include "Foundation/PropertyList.h"
#include "Foundation/Value.h"

// GCC 12 takes the moves of a Value holding a UID for reads of its string alternative and
// warns that they may be uninitialized; they are not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace Foundation {

namespace {
const std::vector<std::string> kArrayClass{"NSArray", "NSObject"};
const std::vector<std::string> kDictionaryClass{"NSDictionary", "NSObject"};
const std::vector<std::string> kDateClass{"NSDate", "NSObject"};
} // namespace

KeyedArchiver::KeyedArchiver() {
    objects_.push_back(Value("$null"));
}

Bytes KeyedArchiver::archivedData(const Coding& root) {
    KeyedArchiver archiver;
    return archiver.finish(archiver.codingObject(root));
}

Bytes KeyedArchiver::archivedData(const Value& root) {
    KeyedArchiver archiver;
    return archiver.finish(archiver.valueObject(root));
}

Uid KeyedArchiver::add(Value object) {
    objects_.push_back(std::move(object));
    return Uid{objects_.size() - 1};
}

Uid KeyedArchiver::classRecord(const std::vector<std::string>& hierarchy) {
    auto it = classes_.find(hierarchy);
    if (it != classes_.end()) {
        return it->second;
    }
    Array names(hierarchy.begin(), hierarchy.end());
    Uid uid = add(Dictionary{{"$classname", hierarchy.empty() ? std::string() : hierarchy[0]},
                             {"$classes", std::move(names)}});
    classes_.emplace(hierarchy, uid);
    return uid;
}

Uid KeyedArchiver::valueObject(const Value& value) {
    switch (value.type()) {
    case Value::Type::Null:
    case Value::Type::Uid:
        return Uid{0};
    case Value::Type::String: {
        auto it = strings_.find(*value.string());
        if (it != strings_.end()) {
            return it->second;
        }
        Uid uid = add(value);
        strings_.emplace(*value.string(), uid);
        return uid;
    }
    case Value::Type::Bool:
    case Value::Type::Integer:
    case Value::Type::Real:
    case Value::Type::Data:
        return add(value);
    case Value::Type::Date: {
        Uid uid = add(Value());
        Uid cls = classRecord(kDateClass);
        objects_[uid.index] = Dictionary{
            {"NS.time", value.date()->timeIntervalSinceReferenceDate()}, {"$class", cls}};
        return uid;
    }
    case Value::Type::Array: {
        Uid uid = add(Value());
        Array references;
        for (const Value& item : *value.array()) {
            references.push_back(valueObject(item));
        }
        Uid cls = classRecord(kArrayClass);
        objects_[uid.index] = Dictionary{{"NS.objects", std::move(references)}, {"$class", cls}};
        return uid;
    }
    case Value::Type::Dictionary: {
        Uid uid = add(Value());
        Array keys, values;
        for (const auto& [key, item] : *value.dictionary()) {
            keys.push_back(valueObject(Value(key)));
            values.push_back(valueObject(item));
        }
        Uid cls = classRecord(kDictionaryClass);
        objects_[uid.index] = Dictionary{
            {"NS.keys", std::move(keys)}, {"NS.objects", std::move(values)}, {"$class", cls}};
        return uid;
    }
    }
    return Uid{0};
}

Uid KeyedArchiver::codingObject(const Coding& object) {
    auto it = encoded_.find(&object);
    if (it != encoded_.end()) {
        return it->second;
    }
    Uid uid = add(Dictionary());
    encoded_.emplace(&object, uid);
    current_.push_back(uid.index);
    object.encodeWithCoder(*this);
    current_.pop_back();
    Uid cls = classRecord(object.classHierarchy());
    objects_[uid.index].dictionary()->set("$class", cls);
    return uid;
}

void KeyedArchiver::setInCurrent(const std::string& key, Value value) {
    if (current_.empty()) {
        return;
    }
    objects_[current_.back()].dictionary()->set(key, std::move(value));
}

void KeyedArchiver::encodeInt32(std::int32_t value, const std::string& key) {
    setInCurrent(key, Value(value));
}

void KeyedArchiver::encodeInt64(std::int64_t value, const std::string& key) {
    setInCurrent(key, Value(value));
}

void KeyedArchiver::encodeBool(bool value, const std::string& key) {
    setInCurrent(key, Value(value));
}

void KeyedArchiver::encodeFloat(float value, const std::string& key) {
    setInCurrent(key, Value(double(value)));
}

void KeyedArchiver::encodeDouble(double value, const std::string& key) {
    setInCurrent(key, Value(value));
}

void KeyedArchiver::encodeObject(const Value& value, const std::string& key) {
    Uid uid = valueObject(value);
    setInCurrent(key, Value(uid));
}

void KeyedArchiver::encodeObject(const std::shared_ptr<const Coding>& object,
                                 const std::string& key) {
    Uid uid = object ? codingObject(*object) : Uid{0};
    setInCurrent(key, Value(uid));
}

void KeyedArchiver::encodeObjects(const std::vector<std::shared_ptr<const Coding>>& objects,
                                  const std::string& key) {
    Uid uid = add(Value());
    Array references;
    for (const auto& object : objects) {
        if (object) {
            references.push_back(Value(codingObject(*object)));
        }
    }
    Uid cls = classRecord(kArrayClass);
    objects_[uid.index] = Dictionary{{"NS.objects", std::move(references)}, {"$class", cls}};
    setInCurrent(key, Value(uid));
}

Bytes KeyedArchiver::finish(Uid root) {
    Dictionary top{{"$version", 100000},
                   {"$archiver", "NSKeyedArchiver"},
                   {"$top", Dictionary{{"root", root}}},
                   {"$objects", std::move(objects_)}};
    auto bytes = PropertyList::toBytes(Value(std::move(top)), PropertyListFormat::Binary);
    return bytes ? std::move(*bytes) : Bytes();
}

} // namespace Foundation
