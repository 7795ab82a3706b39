#pragma once
// A property-list value: null, boolean, integer, real, UTF-8 string, data, date, array,
// dictionary (keeping the order in which keys were first set) and, for keyed archives, a UID.
// Values are plain values: copying one copies the whole tree (a deep copy).

#include "Foundation/Date.h"
#include "Foundation/ValueFwd.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace Foundation {

// A keyed-archive object reference.
struct Uid {
    std::uint64_t index = 0;
    bool operator==(const Uid&) const = default;
};

// Holds a dictionary inside a Value (which a dictionary itself holds) as a value: copying the
// box copies the dictionary.
class DictionaryBox {
public:
    explicit DictionaryBox(Dictionary dictionary);
    DictionaryBox(const DictionaryBox& other);
    DictionaryBox(DictionaryBox&& other) noexcept = default;
    DictionaryBox& operator=(const DictionaryBox& other);
    DictionaryBox& operator=(DictionaryBox&& other) noexcept = default;
    ~DictionaryBox();
    Dictionary* get() const { return dictionary_.get(); }
    bool operator==(const DictionaryBox& other) const;

private:
    std::unique_ptr<Dictionary> dictionary_;
};

class Value {
public:
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary, Uid };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int64_t(i)) {}
    Value(unsigned i) : v_(std::int64_t(i)) {}
    Value(long i) : v_(std::int64_t(i)) {}
    Value(long long i) : v_(std::int64_t(i)) {}
    Value(unsigned long i) : v_(std::int64_t(i)) {}
    Value(unsigned long long i) : v_(std::int64_t(i)) {}
    Value(double d) : v_(d) {}
    Value(float f) : v_(double(f)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Bytes data) : v_(std::move(data)) {}
    Value(Foundation::Date d) : v_(d) {}
    Value(Foundation::Array a) : v_(std::move(a)) {}
    Value(Foundation::Dictionary d);
    Value(Foundation::Uid u) : v_(u) {}

    Type type() const { return Type(v_.index()); }
    bool isNull() const { return type() == Type::Null; }

    // Each accessor gives the value only when it is of that type.
    std::optional<bool> boolean() const;
    std::optional<std::int64_t> integer() const;
    std::optional<double> real() const;
    // Any number (integer, real or boolean) as a double.
    std::optional<double> number() const;
    const std::string* string() const { return std::get_if<std::string>(&v_); }
    const Bytes* data() const { return std::get_if<Bytes>(&v_); }
    std::optional<Foundation::Date> date() const;
    const Foundation::Array* array() const { return std::get_if<Foundation::Array>(&v_); }
    Foundation::Array* array() { return std::get_if<Foundation::Array>(&v_); }
    const Foundation::Dictionary* dictionary() const {
        auto* box = std::get_if<DictionaryBox>(&v_);
        return box ? box->get() : nullptr;
    }
    Foundation::Dictionary* dictionary() {
        auto* box = std::get_if<DictionaryBox>(&v_);
        return box ? box->get() : nullptr;
    }
    std::optional<Foundation::Uid> uid() const;

    // A copy that shares nothing with this value (values never share; kept for readability).
    Value deepCopy() const { return *this; }

    // Integers and reals compare by number, as the platform's numbers do.
    bool operator==(const Value& other) const;

    // A readable text form: { key = value; }, ( a, b ), "text", <0a1b>, dates in UTC.
    std::string description() const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, Foundation::Date,
                 Foundation::Array, DictionaryBox, Foundation::Uid>
        v_;
};

// String keys to values, iterated in the order in which each key was first set.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    // Replaces the value of an existing key in place, or appends the key.
    void set(std::string key, Value value);
    bool remove(std::string_view key);
    std::vector<std::string> keys() const;

    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    // Equal when both hold the same keys with equal values, whatever their order.
    bool operator==(const Dictionary& other) const;

private:
    // Keys are looked up as views, without making a string of each.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    // Up to this many keys a dictionary is searched in order; from then on through the index.
    static constexpr std::size_t kIndexedFrom = 8;
    std::size_t positionOf(std::string_view key) const; // size() when absent
    void buildIndex();

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;
};

inline Value::Value(Foundation::Dictionary d) : v_(DictionaryBox(std::move(d))) {}

} // namespace Foundation
