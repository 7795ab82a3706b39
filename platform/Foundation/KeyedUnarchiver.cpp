#include "Foundation/KeyedUnarchiver.h"

#include "Foundation/NumberConversion.h"
#include "Foundation/PropertyList.h"
#include "Foundation/Value.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace Foundation {

namespace {

std::mutex gSubstitutionMutex;
std::unordered_map<std::string, std::string>& substitutions() {
    static auto* map = new std::unordered_map<std::string, std::string>();
    return *map;
}

bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names) {
        if (name == candidate) {
            return true;
        }
    }
    return false;
}

bool isArrayClass(const std::string& name) {
    return isOneOf(name, {"NSArray", "NSMutableArray", "NSSet", "NSMutableSet", "NSOrderedSet",
                          "NSMutableOrderedSet"});
}

bool isDictionaryClass(const std::string& name) {
    return isOneOf(name, {"NSDictionary", "NSMutableDictionary"});
}

bool isDateClass(const std::string& name) {
    return isOneOf(name, {"NSDate", "NSCalendarDate"});
}

bool isStringClass(const std::string& name) {
    return isOneOf(name, {"NSString", "NSMutableString"});
}

bool isDataClass(const std::string& name) {
    return isOneOf(name, {"NSData", "NSMutableData"});
}

// The XML form writes a UID as the dictionary { CF$UID: n }.
void uidsFromXmlForm(Value& value) {
    if (Array* items = value.array()) {
        for (Value& item : *items) {
            uidsFromXmlForm(item);
        }
        return;
    }
    Dictionary* dict = value.dictionary();
    if (!dict) {
        return;
    }
    if (dict->size() == 1) {
        const Value* index = dict->find("CF$UID");
        if (index && index->integer() && *index->integer() >= 0) {
            value = Value(Uid{std::uint64_t(*index->integer())});
            return;
        }
    }
    for (const auto& key : dict->keys()) {
        uidsFromXmlForm(*dict->find(key));
    }
}

// The keyed value when it is of the type; a value of another type fails the archive.
std::optional<Value> typedValue(KeyedUnarchiver& coder, const std::string& key, Value::Type type,
                                const char* kind) {
    auto value = coder.decodeValue(key);
    if (value && value->type() != type) {
        coder.failWith(Error::WrongType, "\"" + key + "\" does not hold " + kind);
        return std::nullopt;
    }
    return value;
}

} // namespace

void KeyedUnarchiver::setClassForClassName(const std::string& archivedName,
                                           const std::string& registeredName) {
    std::lock_guard lock(gSubstitutionMutex);
    if (registeredName.empty() || registeredName == archivedName) {
        substitutions().erase(archivedName);
    } else {
        substitutions()[archivedName] = registeredName;
    }
}

std::string KeyedUnarchiver::classForClassName(const std::string& archivedName) {
    std::lock_guard lock(gSubstitutionMutex);
    auto it = substitutions().find(archivedName);
    return it == substitutions().end() ? archivedName : it->second;
}

KeyedUnarchiver::ClassSubstitution::ClassSubstitution(std::string archivedName,
                                                      const std::string& registeredName)
    : archivedName_(std::move(archivedName)), previous_(classForClassName(archivedName_)) {
    setClassForClassName(archivedName_, registeredName);
}

KeyedUnarchiver::ClassSubstitution::~ClassSubstitution() {
    setClassForClassName(archivedName_, previous_);
}

bool KeyedUnarchiver::open(std::span<const std::uint8_t> bytes, std::size_t maxValues) {
    Error error;
    PropertyListFormat format = PropertyListFormat::Binary;
    PropertyList::Limits limits;
    limits.maxNodes = std::min(limits.maxNodes, maxValues);
    auto plist = PropertyList::fromBytes(bytes, &error, &format, limits);
    if (!plist) {
        failWith(error.code == Error::LimitExceeded ? Error::LimitExceeded : Error::DamagedData,
                 "Not a keyed archive: " + error.message);
        return false;
    }
    if (format == PropertyListFormat::Xml) {
        uidsFromXmlForm(*plist);
    }
    Dictionary* top = plist->dictionary();
    const Value* archiver = top ? top->find("$archiver") : nullptr;
    const Value* version = top ? top->find("$version") : nullptr;
    Value* objects = top ? top->find("$objects") : nullptr;
    const Value* roots = top ? top->find("$top") : nullptr;
    if (!archiver || !archiver->string() || *archiver->string() != "NSKeyedArchiver" || !version ||
        version->integer() != std::optional<std::int64_t>(100000) || !objects ||
        !objects->array() || !roots || !roots->dictionary()) {
        failWith(Error::DamagedData, "Not a keyed archive");
        return false;
    }
    if (objects->array()->empty() || objects->array()->size() > kMaxObjects) {
        failWith(Error::LimitExceeded, "The archive's object count is out of bounds");
        return false;
    }
    const Value* root = roots->dictionary()->find("root");
    if (!root || !root->uid() || root->uid()->index >= objects->array()->size()) {
        failWith(Error::DamagedData, "The archive has no root object");
        return false;
    }
    objects_ = std::move(*objects->array());
    root_ = std::size_t(root->uid()->index);
    return true;
}

std::shared_ptr<Coding> KeyedUnarchiver::unarchiveObject(std::span<const std::uint8_t> bytes,
                                                         Error* error, NumberReplacements* numbers,
                                                         std::size_t maxValues) {
    try {
        KeyedUnarchiver reader;
        reader.numbers_ = numbers;
        if (!reader.open(bytes, maxValues)) {
            if (error) {
                *error = reader.error_;
            }
            return nullptr;
        }
        auto object = reader.objectAt(reader.root_);
        if (!reader.failed() && !object) {
            reader.failWith(Error::DamagedData, "The archive's root object could not be read");
        }
        if (reader.failed()) {
            if (error) {
                *error = reader.error_;
            }
            return nullptr;
        }
        return object;
    } catch (const std::exception& e) {
        fail(error, Error::DamagedData, std::string("The archive could not be read: ") + e.what());
        return nullptr;
    }
}

std::optional<Value> KeyedUnarchiver::unarchiveValue(std::span<const std::uint8_t> bytes,
                                                     Error* error) {
    try {
        KeyedUnarchiver reader;
        std::optional<Value> value;
        if (reader.open(bytes, PropertyList::kMaxNodes)) {
            value = reader.valueAt(reader.root_, 0);
        }
        if (reader.failed()) {
            if (error) {
                *error = reader.error_;
            }
            return std::nullopt;
        }
        return value;
    } catch (const std::exception& e) {
        fail(error, Error::DamagedData, std::string("The archive could not be read: ") + e.what());
        return std::nullopt;
    }
}

void KeyedUnarchiver::failWith(Error::Code code, const std::string& message) {
    if (!failed()) {
        error_.code = code;
        error_.message = message;
    }
}

const Value* KeyedUnarchiver::keyed(const std::string& key) const {
    if (current_.empty() || key.empty() || key[0] == '$') {
        return nullptr;
    }
    return current_.back()->find(key);
}

bool KeyedUnarchiver::containsValueForKey(const std::string& key) const {
    return keyed(key) != nullptr;
}

std::optional<double> KeyedUnarchiver::number(const std::string& key) {
    const Value* value = keyed(key);
    if (!value || failed()) {
        return std::nullopt;
    }
    auto n = value->number();
    if (!n) {
        failWith(Error::WrongType, "\"" + key + "\" does not hold a number");
    }
    return n;
}

// A keyed number as T; a number T cannot hold (NaN, an infinity, beyond T's range) fails the
// whole archive, as a value of the wrong kind does.
template <class T> T KeyedUnarchiver::decodeChecked(const std::string& key, const char* kind) {
    const Value* value = keyed(key);
    if (!value || failed()) {
        return T(0);
    }
    auto n = value->number() ? checkedNumber<T>(*value) : std::nullopt;
    if (n) {
        // Through a double only when it must change: a 64-bit integer keeps every bit.
        const NumberRule* rule = ruleFor(key);
        return rule && !rule->inRange(double(*n)) ? T(withinRange(key, double(*n))) : *n;
    }
    if (auto fallback = replacementFor(key)) {
        return T(*fallback);
    }
    failWith(Error::WrongType, value->number()
                                   ? "\"" + key + "\" holds a number out of range for " + kind
                                   : "\"" + key + "\" does not hold a number");
    return T(0);
}

const NumberRule* KeyedUnarchiver::ruleFor(const std::string& key) const {
    return numbers_ ? findNumberRule(numbers_->rules, key) : nullptr;
}

std::optional<double> KeyedUnarchiver::replacementFor(const std::string& key, Unfit why) {
    const NumberRule* rule = ruleFor(key);
    if (!rule || (why == Unfit::NotHeld && !numbers_->replaceUnfit)) {
        return std::nullopt;
    }
    auto& replaced = numbers_->replaced;
    if (std::find(replaced.begin(), replaced.end(), key) == replaced.end()) {
        replaced.push_back(key);
    }
    return rule->fallback;
}

double KeyedUnarchiver::withinRange(const std::string& key, double number) {
    const NumberRule* rule = ruleFor(key);
    if (!rule || rule->inRange(number)) {
        return number;
    }
    return replacementFor(key, Unfit::OutOfRange).value_or(number);
}

std::int32_t KeyedUnarchiver::decodeInt32(const std::string& key) {
    return decodeChecked<std::int32_t>(key, "a 32-bit integer");
}

std::int64_t KeyedUnarchiver::decodeInt64(const std::string& key) {
    return decodeChecked<std::int64_t>(key, "a 64-bit integer");
}

bool KeyedUnarchiver::decodeBool(const std::string& key) {
    auto n = number(key);
    return n && *n != 0;
}

float KeyedUnarchiver::decodeFloat(const std::string& key) {
    return decodeChecked<float>(key, "a 32-bit real");
}

double KeyedUnarchiver::decodeDouble(const std::string& key) {
    return number(key).value_or(0.0);
}

std::optional<std::size_t> KeyedUnarchiver::reference(const std::string& key) {
    const Value* value = keyed(key);
    if (!value || failed()) {
        return std::nullopt;
    }
    if (!value->uid() || value->uid()->index >= objects_.size()) {
        failWith(Error::WrongType, "\"" + key + "\" does not hold an object");
        return std::nullopt;
    }
    return std::size_t(value->uid()->index);
}

std::optional<std::string> KeyedUnarchiver::className(const Dictionary& record) {
    const Value* cls = record.find("$class");
    if (cls && cls->uid() && cls->uid()->index < objects_.size()) {
        const Dictionary* classRecord = objects_[cls->uid()->index].dictionary();
        const Value* name = classRecord ? classRecord->find("$classname") : nullptr;
        if (name && name->string()) {
            return classForClassName(*name->string());
        }
    }
    failWith(Error::DamagedData, "An archived object has no class record");
    return std::nullopt;
}

std::optional<Array> KeyedUnarchiver::referencedValues(const Value* list, std::size_t depth) {
    if (!list || !list->array()) {
        failWith(Error::DamagedData, "An archived collection has no members list");
        return std::nullopt;
    }
    Array items;
    for (const Value& item : *list->array()) {
        if (!item.uid() || item.uid()->index >= objects_.size()) {
            failWith(Error::DamagedData, "An archived collection holds a bad reference");
            return std::nullopt;
        }
        auto value = valueAt(std::size_t(item.uid()->index), depth + 1);
        if (!value) {
            return std::nullopt;
        }
        items.push_back(std::move(*value));
    }
    return items;
}

std::optional<Value> KeyedUnarchiver::valueAt(std::size_t index, std::size_t depth) {
    if (failed()) {
        return std::nullopt;
    }
    if (index == 0) {
        return Value();
    }
    if (index >= objects_.size() || depth > kMaxDepth || ++valuesMade_ > kMaxObjects) {
        failWith(Error::LimitExceeded, "The archive is nested too deeply or holds too much");
        return std::nullopt;
    }
    const Value& object = objects_[index];
    switch (object.type()) {
    case Value::Type::String:
    case Value::Type::Integer:
    case Value::Type::Real:
    case Value::Type::Bool:
    case Value::Type::Data:
        return object;
    case Value::Type::Dictionary:
        break;
    default:
        failWith(Error::WrongType, "An archived object is of an unknown kind");
        return std::nullopt;
    }
    if (!inProgress_.insert(index).second) {
        failWith(Error::DamagedData, "The archive holds a cycle");
        return std::nullopt;
    }
    const Dictionary& record = *object.dictionary();
    std::optional<Value> result;
    auto name = className(record);
    if (!name) {
    } else if (isArrayClass(*name)) {
        if (auto items = referencedValues(record.find("NS.objects"), depth)) {
            result = Value(std::move(*items));
        }
    } else if (isDictionaryClass(*name)) {
        auto keys = referencedValues(record.find("NS.keys"), depth);
        auto values = keys ? referencedValues(record.find("NS.objects"), depth) : std::nullopt;
        if (values && keys->size() != values->size()) {
            failWith(Error::DamagedData, "An archived dictionary has unpaired keys");
        } else if (values) {
            Dictionary dict;
            for (std::size_t i = 0; i < keys->size() && !failed(); ++i) {
                if (!(*keys)[i].string()) {
                    failWith(Error::WrongType, "An archived dictionary has a key that is no text");
                } else {
                    dict.set(*(*keys)[i].string(), std::move((*values)[i]));
                }
            }
            if (!failed()) {
                result = Value(std::move(dict));
            }
        }
    } else if (isDateClass(*name)) {
        const Value* time = record.find("NS.time");
        auto seconds = time ? time->number() : std::nullopt;
        if (seconds && std::isfinite(*seconds)) {
            result = Value(Date(*seconds));
        } else {
            failWith(Error::DamagedData, "An archived date has no time");
        }
    } else if (isStringClass(*name)) {
        const Value* text = record.find("NS.string");
        if (text && text->string()) {
            result = *text;
        } else {
            failWith(Error::DamagedData, "An archived string has no text");
        }
    } else if (isDataClass(*name)) {
        const Value* bytes = record.find("NS.data");
        if (bytes && bytes->data()) {
            result = *bytes;
        } else {
            failWith(Error::DamagedData, "An archived data object has no bytes");
        }
    } else {
        failWith(Error::WrongType, "An object of class " + *name + " is not a plain value");
    }
    inProgress_.erase(index);
    return failed() ? std::nullopt : result;
}

std::shared_ptr<Coding> KeyedUnarchiver::objectAt(std::size_t index) {
    if (failed() || index == 0) {
        return nullptr;
    }
    if (auto it = built_.find(index); it != built_.end()) {
        return it->second;
    }
    if (inProgress_.count(index)) {
        failWith(Error::DamagedData, "The archive holds a cycle");
        return nullptr;
    }
    if (current_.size() >= kMaxDepth || ++valuesMade_ > kMaxObjects) {
        failWith(Error::LimitExceeded, "The archive is nested too deeply or holds too much");
        return nullptr;
    }
    const Dictionary* record = objects_[index].dictionary();
    if (!record) {
        failWith(Error::WrongType, "An archived value is not an object");
        return nullptr;
    }
    auto name = className(*record);
    if (!name) {
        return nullptr;
    }
    auto factory = ClassRegistry::shared().factory(*name);
    if (!factory) {
        failWith(Error::UnknownClass, "The archive names the unknown class " + *name);
        return nullptr;
    }
    inProgress_.insert(index);
    current_.push_back(record);
    std::shared_ptr<Coding> object = (*factory)(*this);
    current_.pop_back();
    inProgress_.erase(index);
    if (failed()) {
        return nullptr;
    }
    built_.emplace(index, object);
    return object;
}

std::optional<Value> KeyedUnarchiver::decodeValue(const std::string& key) {
    auto index = reference(key);
    if (!index) {
        return std::nullopt;
    }
    auto value = valueAt(*index, current_.size());
    if (!value || value->isNull()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> KeyedUnarchiver::decodeString(const std::string& key) {
    auto value = typedValue(*this, key, Value::Type::String, "a string");
    return value ? std::optional<std::string>(*value->string()) : std::nullopt;
}

std::optional<Bytes> KeyedUnarchiver::decodeData(const std::string& key) {
    auto value = typedValue(*this, key, Value::Type::Data, "data");
    return value ? std::optional<Bytes>(*value->data()) : std::nullopt;
}

std::optional<Date> KeyedUnarchiver::decodeDate(const std::string& key) {
    auto value = typedValue(*this, key, Value::Type::Date, "a date");
    return value ? value->date() : std::nullopt;
}

std::optional<Array> KeyedUnarchiver::decodeArray(const std::string& key) {
    auto value = typedValue(*this, key, Value::Type::Array, "an array");
    return value ? std::optional<Array>(*value->array()) : std::nullopt;
}

std::optional<Dictionary> KeyedUnarchiver::decodeDictionary(const std::string& key) {
    auto value = typedValue(*this, key, Value::Type::Dictionary, "a dictionary");
    return value ? std::optional<Dictionary>(*value->dictionary()) : std::nullopt;
}

std::shared_ptr<Coding> KeyedUnarchiver::decodeObject(const std::string& key) {
    auto index = reference(key);
    return index ? objectAt(*index) : nullptr;
}

std::vector<std::shared_ptr<Coding>> KeyedUnarchiver::decodeObjects(const std::string& key) {
    std::vector<std::shared_ptr<Coding>> result;
    auto index = reference(key);
    if (!index || *index == 0) {
        return result;
    }
    const Dictionary* record = objects_[*index].dictionary();
    auto name = record ? className(*record) : std::nullopt;
    const Value* list = record ? record->find("NS.objects") : nullptr;
    if (!name || !isArrayClass(*name) || !list || !list->array()) {
        failWith(Error::WrongType, "\"" + key + "\" does not hold an array of objects");
        return result;
    }
    for (const Value& item : *list->array()) {
        if (!item.uid() || item.uid()->index >= objects_.size()) {
            failWith(Error::DamagedData, "An archived array holds a bad reference");
            return {};
        }
        if (auto object = objectAt(std::size_t(item.uid()->index))) {
            result.push_back(std::move(object));
        }
        if (failed()) {
            return {};
        }
    }
    return result;
}

} // namespace Foundation
