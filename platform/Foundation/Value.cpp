#include "Foundation/Value.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace Foundation {

DictionaryBox::DictionaryBox(Dictionary dictionary)
    : dictionary_(std::make_unique<Dictionary>(std::move(dictionary))) {}

DictionaryBox::DictionaryBox(const DictionaryBox& other)
    : dictionary_(other.dictionary_ ? std::make_unique<Dictionary>(*other.dictionary_) : nullptr) {}

DictionaryBox& DictionaryBox::operator=(const DictionaryBox& other) {
    if (this != &other) {
        dictionary_ =
            other.dictionary_ ? std::make_unique<Dictionary>(*other.dictionary_) : nullptr;
    }
    return *this;
}

DictionaryBox::~DictionaryBox() = default;

bool DictionaryBox::operator==(const DictionaryBox& other) const {
    if (!dictionary_ || !other.dictionary_) {
        return dictionary_ == other.dictionary_;
    }
    return *dictionary_ == *other.dictionary_;
}

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    for (const auto& entry : entries) {
        set(entry.first, entry.second);
    }
}

std::size_t Dictionary::positionOf(std::string_view key) const {
    if (index_.empty()) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].first == key) {
                return i;
            }
        }
        return entries_.size();
    }
    auto it = index_.find(key);
    return it == index_.end() ? entries_.size() : it->second;
}

void Dictionary::buildIndex() {
    index_.clear();
    if (entries_.size() < kIndexedFrom) {
        return;
    }
    index_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        index_.emplace(entries_[i].first, i);
    }
}

const Value* Dictionary::find(std::string_view key) const {
    const std::size_t at = positionOf(key);
    return at == entries_.size() ? nullptr : &entries_[at].second;
}

Value* Dictionary::find(std::string_view key) {
    const std::size_t at = positionOf(key);
    return at == entries_.size() ? nullptr : &entries_[at].second;
}

void Dictionary::set(std::string key, Value value) {
    const std::size_t at = positionOf(key);
    if (at != entries_.size()) {
        entries_[at].second = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    if (!index_.empty()) {
        index_.emplace(entries_.back().first, entries_.size() - 1);
    } else if (entries_.size() == kIndexedFrom) {
        buildIndex();
    }
}

bool Dictionary::remove(std::string_view key) {
    const std::size_t at = positionOf(key);
    if (at == entries_.size()) {
        return false;
    }
    entries_.erase(entries_.begin() + std::ptrdiff_t(at));
    buildIndex();
    return true;
}

std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> result;
    result.reserve(entries_.size());
    for (const auto& entry : entries_) {
        result.push_back(entry.first);
    }
    return result;
}

bool Dictionary::operator==(const Dictionary& other) const {
    if (size() != other.size()) {
        return false;
    }
    for (const auto& [key, value] : entries_) {
        const Value* theirs = other.find(key);
        if (!theirs || !(*theirs == value)) {
            return false;
        }
    }
    return true;
}

std::optional<bool> Value::boolean() const {
    if (auto* b = std::get_if<bool>(&v_)) {
        return *b;
    }
    return std::nullopt;
}

std::optional<std::int64_t> Value::integer() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) {
        return *i;
    }
    return std::nullopt;
}

std::optional<double> Value::real() const {
    if (auto* d = std::get_if<double>(&v_)) {
        return *d;
    }
    return std::nullopt;
}

std::optional<double> Value::number() const {
    switch (type()) {
    case Type::Bool:
        return *boolean() ? 1.0 : 0.0;
    case Type::Integer:
        return double(*integer());
    case Type::Real:
        return *real();
    default:
        return std::nullopt;
    }
}

std::optional<Date> Value::date() const {
    if (auto* d = std::get_if<Date>(&v_)) {
        return *d;
    }
    return std::nullopt;
}

std::optional<Uid> Value::uid() const {
    if (auto* u = std::get_if<Uid>(&v_)) {
        return *u;
    }
    return std::nullopt;
}

bool Value::operator==(const Value& other) const {
    bool numeric = type() == Type::Integer || type() == Type::Real;
    bool otherNumeric = other.type() == Type::Integer || other.type() == Type::Real;
    if (numeric && otherNumeric && type() != other.type()) {
        return *number() == *other.number();
    }
    return v_ == other.v_;
}

namespace {

bool needsQuotes(const std::string& s) {
    if (s.empty()) {
        return true;
    }
    return !std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '$' || c == '/' || c == ':' || c == '-';
    });
}

std::string quoted(const std::string& s) {
    if (!needsQuotes(s)) {
        return s;
    }
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

void describe(const Value& value, std::string& out, int indent) {
    std::string pad(std::size_t(indent) * 4, ' ');
    std::string inner(std::size_t(indent + 1) * 4, ' ');
    char buffer[64];
    switch (value.type()) {
    case Value::Type::Null:
        out += "<null>";
        break;
    case Value::Type::Bool:
        out += *value.boolean() ? "1" : "0";
        break;
    case Value::Type::Integer:
        out += std::to_string(*value.integer());
        break;
    case Value::Type::Real: {
        // The shortest text that reads back as the same number.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *value.real());
        out.append(buffer, ec == std::errc() ? end : buffer);
        break;
    }
    case Value::Type::String:
        out += quoted(*value.string());
        break;
    case Value::Type::Data: {
        out += '<';
        const Bytes& bytes = *value.data();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i && i % 4 == 0) {
                out += ' ';
            }
            std::snprintf(buffer, sizeof buffer, "%02x", bytes[i]);
            out += buffer;
        }
        out += '>';
        break;
    }
    case Value::Type::Date:
        out += value.date()->description();
        break;
    case Value::Type::Array: {
        const Array& items = *value.array();
        if (items.empty()) {
            out += "()";
            break;
        }
        out += "(\n";
        for (std::size_t i = 0; i < items.size(); ++i) {
            out += inner;
            describe(items[i], out, indent + 1);
            out += i + 1 < items.size() ? ",\n" : "\n";
        }
        out += pad + ")";
        break;
    }
    case Value::Type::Dictionary: {
        const Dictionary& dict = *value.dictionary();
        if (dict.empty()) {
            out += "{}";
            break;
        }
        out += "{\n";
        for (const auto& [key, item] : dict) {
            out += inner + quoted(key) + " = ";
            describe(item, out, indent + 1);
            out += ";\n";
        }
        out += pad + "}";
        break;
    }
    case Value::Type::Uid:
        out += "<CFKeyedArchiverUID>{value = " + std::to_string(value.uid()->index) + "}";
        break;
    }
}

} // namespace

std::string Value::description() const {
    std::string out;
    describe(*this, out, 0);
    return out;
}

} // namespace Foundation
