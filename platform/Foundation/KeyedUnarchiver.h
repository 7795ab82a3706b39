#pragma once
// Reads keyed archives (see KeyedArchiver.h), also those of the platform's keyed archiver in
// binary or XML form. Only classes of the allow-list (ClassRegistry) and the plain value
// classes are built. Anything that is not such an archive, a cycle, a wrong type, an unknown
// class, or a count or depth beyond the bounds gives none and an error; nothing throws.
// One unarchiver per thread at a time; the class substitutions are process-wide.

#include "Foundation/Coding.h"
#include "Foundation/Date.h"
#include "Foundation/Error.h"
#include "Foundation/NumberConversion.h"
#include "Foundation/PropertyList.h"
#include "Foundation/ValueFwd.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Foundation {

// How a reading treats a keyed number that is not one its type can hold: by default the whole
// archive fails. With replacements, a value under a key of the rules takes the rule's fallback
// instead (the conversion is the same), and the key is noted once. A number its type holds but
// outside its rule's range takes the fallback too, also when replaceUnfit is false (the reading
// then fails only for numbers its types cannot hold).
struct NumberReplacements {
    std::span<const NumberRule> rules;
    std::vector<std::string> replaced; // in reading order
    bool replaceUnfit = true;
};

class KeyedUnarchiver {
public:
    static constexpr std::size_t kMaxObjects = 1u << 20;
    static constexpr std::size_t kMaxDepth = 64;

    // The root object, built through the registry; none with *error on any failure, also
    // when the class's factory refused the record.
    // With numbers, unfit numbers under its keys are replaced (see NumberReplacements).
    // maxValues bounds the values of the property list that holds the archive, before it is
    // parsed: a reader of small records asks for fewer than the property lists' own bound.
    static std::shared_ptr<Coding> unarchiveObject(std::span<const std::uint8_t> bytes,
                                                   Error* error = nullptr,
                                                   NumberReplacements* numbers = nullptr,
                                                   std::size_t maxValues = PropertyList::kMaxNodes);
    template <class T>
    static std::shared_ptr<T> unarchive(std::span<const std::uint8_t> bytes, Error* error = nullptr,
                                        NumberReplacements* numbers = nullptr,
                                        std::size_t maxValues = PropertyList::kMaxNodes) {
        auto object = unarchiveObject(bytes, error, numbers, maxValues);
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (object && !typed) {
            fail(error, Error::WrongType, "The archive's root object is of another class");
        }
        return typed;
    }
    // The root as a plain value (string, number, data, date, array, dictionary).
    static std::optional<Value> unarchiveValue(std::span<const std::uint8_t> bytes,
                                               Error* error = nullptr);

    // While reading, archives naming archivedName build registeredName instead; an empty
    // registeredName removes the substitution. Process-wide until changed again.
    static void setClassForClassName(const std::string& archivedName,
                                     const std::string& registeredName);
    static std::string classForClassName(const std::string& archivedName);

    // Sets a substitution for its lifetime and restores the one before when it ends.
    class ClassSubstitution {
    public:
        ClassSubstitution(std::string archivedName, const std::string& registeredName);
        ~ClassSubstitution();
        ClassSubstitution(const ClassSubstitution&) = delete;
        ClassSubstitution& operator=(const ClassSubstitution&) = delete;

    private:
        std::string archivedName_;
        std::string previous_;
    };

    // For a class's factory: the keyed values of the record being read. A missing key gives
    // 0, false, 0.0 or none; a value of the wrong kind fails the whole archive, and so does a
    // number its type cannot hold (NaN, an infinity or 1e300 as an integer or a float).
    bool containsValueForKey(const std::string& key) const;
    std::int32_t decodeInt32(const std::string& key);
    std::int64_t decodeInt64(const std::string& key);
    bool decodeBool(const std::string& key);
    float decodeFloat(const std::string& key);
    double decodeDouble(const std::string& key);
    // Any plain object value; none for a missing key or $null.
    std::optional<Value> decodeValue(const std::string& key);
    std::optional<std::string> decodeString(const std::string& key);
    std::optional<Bytes> decodeData(const std::string& key);
    std::optional<Date> decodeDate(const std::string& key);
    std::optional<Array> decodeArray(const std::string& key);
    std::optional<Dictionary> decodeDictionary(const std::string& key);
    // A registered object; none for a missing key or $null.
    std::shared_ptr<Coding> decodeObject(const std::string& key);
    template <class T> std::shared_ptr<T> decodeObjectOfClass(const std::string& key) {
        auto object = decodeObject(key);
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (object && !typed) {
            failWith(Error::WrongType, "\"" + key + "\" holds an object of another class");
        }
        return typed;
    }
    // An array of registered objects.
    std::vector<std::shared_ptr<Coding>> decodeObjects(const std::string& key);

    // How a keyed number falls short of its rule.
    enum class Unfit { NotHeld, OutOfRange };
    // The fallback that stands in for the key's number when this reading replaces numbers and
    // the key has a rule: for a number outside the rule's range, and for a number its type
    // cannot hold (or no number) when the reading replaces those too. The key is noted; none
    // otherwise.
    std::optional<double> replacementFor(const std::string& key, Unfit why = Unfit::NotHeld);
    // A number its type holds, as the key's rule lets it stand: itself within the rule's range
    // (or when no rule applies), else the fallback (see replacementFor).
    double withinRange(const std::string& key, double number);

    // Fails the whole archive (a factory that finds its record unusable).
    void failWith(Error::Code code, const std::string& message);
    bool failed() const { return error_.code != Error::None; }

private:
    KeyedUnarchiver() = default;
    bool open(std::span<const std::uint8_t> bytes, std::size_t maxValues);
    const Value* keyed(const std::string& key) const;
    std::optional<double> number(const std::string& key);
    const NumberRule* ruleFor(const std::string& key) const;
    template <class T> T decodeChecked(const std::string& key, const char* kind);
    std::optional<std::size_t> reference(const std::string& key);
    std::optional<std::string> className(const Dictionary& record);
    std::optional<Value> valueAt(std::size_t index, std::size_t depth);
    std::optional<Array> referencedValues(const Value* list, std::size_t depth);
    std::shared_ptr<Coding> objectAt(std::size_t index);

    Array objects_;
    std::size_t root_ = 0;
    std::vector<const Dictionary*> current_;
    std::unordered_map<std::size_t, std::shared_ptr<Coding>> built_;
    std::unordered_set<std::size_t> inProgress_;
    std::size_t valuesMade_ = 0;
    NumberReplacements* numbers_ = nullptr;
    Error error_;
};

} // namespace Foundation
