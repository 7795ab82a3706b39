#pragma once
// The user's settings of one application: a property-list file per application identifier in
// the preferences folder ($XDG_CONFIG_HOME/<identifier>.plist), read when the object is made,
// with registration defaults under the stored values. An absent key is told apart from a
// stored false or 0 by objectForKey(). synchronize() writes the file atomically. Any thread.

#include "Foundation/Error.h"
#include "Foundation/ValueFwd.h"

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Foundation {

struct NumberRule;

class UserDefaults {
public:
    // Reads the identifier's file now (a missing file is an empty set of settings).
    explicit UserDefaults(std::string applicationIdentifier);
    ~UserDefaults();

    // The process's defaults, for the identifier set by setStandardIdentifier (by default the
    // program's name). Made on first use.
    static UserDefaults& standard();
    // Call before the first standard(); later calls have no effect.
    static void setStandardIdentifier(std::string identifier);

    const std::string& path() const { return path_; }

    // The stored value, else the registered default, else none.
    std::optional<Value> objectForKey(const std::string& key) const;
    // Whether objectForKey() gives a value: for callers that need no more of the value.
    bool hasObjectForKey(const std::string& key) const;
    // Typed readers: an absent key or a value of another kind gives 0, false or none.
    // Numbers convert among each other; one that does not fit the type (NaN, an infinity,
    // 1e300 as an integer) gives 0. A text is true when it starts with Y, T or 1-9.
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Bytes> dataForKey(const std::string& key) const;
    std::optional<Array> arrayForKey(const std::string& key) const;
    // The array's texts; none when an element is no text.
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;
    std::optional<Dictionary> dictionaryForKey(const std::string& key) const;

    // Stores a value (a null value removes the key). Kept in memory until synchronize().
    void setObject(const std::string& key, Value value);
    // Typed writers of the common settings, so that a writer of a flag, a text or raw data needs
    // only the names of the value types.
    void setBool(const std::string& key, bool value);
    void setInteger(const std::string& key, std::int64_t value);
    void setString(const std::string& key, std::string value);
    void setData(const std::string& key, Bytes value);
    void removeObject(const std::string& key);

    // Every stored value under a key of the rules that is no number of the rule's kind (NaN,
    // an infinity, 1e308 as an integer, a text) is replaced by the rule's fallback; answers the
    // keys replaced, in the order of the rules. Kept in memory until synchronize().
    std::vector<std::string> replaceUnfitNumbers(std::span<const NumberRule> rules);

    // Values that readers get for keys nothing is stored under; never written to the file.
    void registerDefaults(const Dictionary& defaults);

    // Writes the stored values when they changed since the last write, or when a damaged file
    // was found at start: that one is then kept beside the new one as <file>.damaged.
    bool synchronize(Error* error = nullptr);
    // Where the damaged file found at start is kept (moved there by the next synchronize());
    // none when the file was sound or missing. Its settings are not read: every key starts
    // from its default.
    std::optional<std::string> damagedCopyPath() const;

    // Stored values over registered ones.
    Dictionary dictionaryRepresentation() const;

private:
    mutable std::mutex mutex_;
    std::string path_;
    // Held apart so that the many readers of settings need only the names of the value types.
    std::unique_ptr<Dictionary> stored_;
    std::unique_ptr<Dictionary> registered_;
    bool dirty_ = false;
    bool damagedFile_ = false;  // still to be moved aside
    bool foundDamaged_ = false; // was found damaged at start
};

} // namespace Foundation
