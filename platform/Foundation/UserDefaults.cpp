#include "Foundation/UserDefaults.h"

#include "Foundation/FileManager.h"
#include "Foundation/Folders.h"
#include "Foundation/Log.h"
#include "Foundation/NumberConversion.h"
#include "Foundation/PropertyList.h"
#include "Foundation/Value.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace Foundation {

namespace {

std::mutex gStandardMutex;
std::string& standardIdentifier() {
    static std::string identifier = program_invocation_short_name;
    return identifier;
}
bool gStandardMade = false;

} // namespace

UserDefaults::UserDefaults(std::string applicationIdentifier)
    : path_(Folders::preferencesFolder() + "/" + applicationIdentifier + ".plist"),
      stored_(std::make_unique<Dictionary>()), registered_(std::make_unique<Dictionary>()) {
    if (!FileManager::fileExists(path_)) {
        return;
    }
    Error error;
    auto value = PropertyList::readFile(path_, &error);
    if (value && value->dictionary()) {
        *stored_ = *value->dictionary();
        return;
    }
    damagedFile_ = true;
    foundDamaged_ = true;
    log("The settings file " + path_ +
        " is damaged and is ignored: " + (error ? error.message : std::string("not a dictionary")));
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
    static UserDefaults* defaults = [] {
        std::lock_guard lock(gStandardMutex);
        gStandardMade = true;
        return new UserDefaults(standardIdentifier());
    }();
    return *defaults;
}

void UserDefaults::setStandardIdentifier(std::string identifier) {
    std::lock_guard lock(gStandardMutex);
    if (!gStandardMade && !identifier.empty()) {
        standardIdentifier() = std::move(identifier);
    }
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (const Value* value = stored_->find(key)) {
        return *value;
    }
    if (const Value* value = registered_->find(key)) {
        return *value;
    }
    return std::nullopt;
}

bool UserDefaults::hasObjectForKey(const std::string& key) const {
    return objectForKey(key).has_value();
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value) {
        return false;
    }
    if (auto n = value->number()) {
        return *n != 0;
    }
    if (const std::string* s = value->string()) {
        // As a text's truth value: after blanks, signs and zeros, Y, T or a digit 1-9.
        std::size_t at = s->find_first_not_of(" \t\n+-0");
        return at != std::string::npos &&
               std::string_view("YyTt123456789").find((*s)[at]) != std::string_view::npos;
    }
    return false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value) {
        return 0;
    }
    if (auto i = value->integer()) {
        return *i;
    }
    if (auto n = value->number()) {
        return checkedNumber<std::int64_t>(*n).value_or(0);
    }
    if (const std::string* s = value->string()) {
        return std::strtoll(s->c_str(), nullptr, 10);
    }
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value) {
        return 0.0;
    }
    if (auto n = value->number()) {
        return *n;
    }
    if (const std::string* s = value->string()) {
        return std::strtod(s->c_str(), nullptr);
    }
    return 0.0;
}

float UserDefaults::floatForKey(const std::string& key) const {
    return checkedNumber<float>(doubleForKey(key)).value_or(0.0f);
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (value && value->string()) {
        return *value->string();
    }
    return std::nullopt;
}

std::optional<Bytes> UserDefaults::dataForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (value && value->data()) {
        return *value->data();
    }
    return std::nullopt;
}

std::optional<Array> UserDefaults::arrayForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (value && value->array()) {
        return *value->array();
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(const std::string& key) const {
    const auto array = arrayForKey(key);
    if (!array) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    for (const Value& element : *array) {
        if (!element.string()) {
            return std::nullopt;
        }
        texts.push_back(*element.string());
    }
    return texts;
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (value && value->dictionary()) {
        return *value->dictionary();
    }
    return std::nullopt;
}

void UserDefaults::setObject(const std::string& key, Value value) {
    if (value.isNull()) {
        removeObject(key);
        return;
    }
    std::lock_guard lock(mutex_);
    stored_->set(key, std::move(value));
    dirty_ = true;
}

void UserDefaults::setBool(const std::string& key, bool value) {
    setObject(key, Value(value));
}

void UserDefaults::setInteger(const std::string& key, std::int64_t value) {
    setObject(key, Value(value));
}

void UserDefaults::setString(const std::string& key, std::string value) {
    setObject(key, Value(std::move(value)));
}

void UserDefaults::setData(const std::string& key, Bytes value) {
    setObject(key, Value(std::move(value)));
}

void UserDefaults::removeObject(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (stored_->remove(key)) {
        dirty_ = true;
    }
}

std::vector<std::string> UserDefaults::replaceUnfitNumbers(std::span<const NumberRule> rules) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> replaced;
    for (const NumberRule& rule : rules) {
        const std::string key(rule.key);
        const Value* value = stored_->find(key);
        if (value && !checkedNumber(rule, *value)) {
            const bool real = rule.kind == NumberKind::Float32 || rule.kind == NumberKind::Double;
            stored_->set(key, real ? Value(rule.fallback) : Value(std::int64_t(rule.fallback)));
            dirty_ = true;
            replaced.push_back(key);
        }
    }
    return replaced;
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) {
        registered_->set(key, value);
    }
}

bool UserDefaults::synchronize(Error* error) {
    std::lock_guard lock(mutex_);
    if (!dirty_ && !damagedFile_) {
        return true;
    }
    std::string folder = path_.substr(0, path_.rfind('/'));
    if (!FileManager::createDirectory(folder, true, error)) {
        return false;
    }
    if (damagedFile_) {
        std::rename(path_.c_str(), (path_ + ".damaged").c_str());
        damagedFile_ = false;
    }
    if (!PropertyList::writeFile(path_, Value(*stored_), PropertyListFormat::Binary, error)) {
        return false;
    }
    dirty_ = false;
    return true;
}

std::optional<std::string> UserDefaults::damagedCopyPath() const {
    std::lock_guard lock(mutex_);
    if (!foundDamaged_) {
        return std::nullopt;
    }
    return path_ + ".damaged";
}

Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    Dictionary all = *registered_;
    for (const auto& [key, value] : *stored_) {
        all.set(key, value);
    }
    return all;
}

} // namespace Foundation
