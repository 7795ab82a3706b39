#pragma once
// Writes keyed archives in the keyed-archiver property-list form: a binary property list
// { $archiver: "NSKeyedArchiver", $version: 100000, $top: { root: UID },
//   $objects: [ "$null", ... ] }, where each object is a dictionary of its keyed values with a
// $class UID naming a class record { $classname, $classes }. Strings, numbers and data are
// stored directly; arrays, dictionaries and dates as NSArray, NSDictionary and NSDate records.
// One archiver per thread at a time.

#include "Foundation/Coding.h"
#include "Foundation/ValueFwd.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace Foundation {

class KeyedArchiver {
public:
    // The archive of root (its encodeWithCoder writes the keyed values).
    static Bytes archivedData(const Coding& root);
    // The archive of a plain value (strings, numbers, data, dates, arrays, dictionaries).
    static Bytes archivedData(const Value& root);

    // Typed values of the object being encoded.
    void encodeInt32(std::int32_t value, const std::string& key);
    void encodeInt64(std::int64_t value, const std::string& key);
    void encodeBool(bool value, const std::string& key);
    void encodeFloat(float value, const std::string& key);
    void encodeDouble(double value, const std::string& key);
    // An object value; a null value is written as a reference to $null.
    void encodeObject(const Value& value, const std::string& key);
    // A registered object; nullptr is written as $null. The same object encoded twice is
    // stored once.
    void encodeObject(const std::shared_ptr<const Coding>& object, const std::string& key);
    // An array of registered objects (null entries are skipped).
    void encodeObjects(const std::vector<std::shared_ptr<const Coding>>& objects,
                       const std::string& key);

private:
    KeyedArchiver();
    Uid add(Value object);
    Uid classRecord(const std::vector<std::string>& hierarchy);
    Uid valueObject(const Value& value);
    Uid codingObject(const Coding& object);
    void setInCurrent(const std::string& key, Value value);
    Bytes finish(Uid root);

    Array objects_;
    std::vector<std::size_t> current_; // indexes of the objects being encoded
    std::map<std::vector<std::string>, Uid> classes_;
    std::unordered_map<std::string, Uid> strings_;
    std::unordered_map<const Coding*, Uid> encoded_;
};

} // namespace Foundation
