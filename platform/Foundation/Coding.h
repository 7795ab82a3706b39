#pragma once
// Objects that a keyed archive can hold, and the allow-list of classes that reading an archive
// may build. Registering and looking up are thread-safe.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Foundation {

class KeyedArchiver;
class KeyedUnarchiver;

class Coding {
public:
    virtual ~Coding() = default;
    // The name written into the archive's class record.
    virtual std::string className() const = 0;
    // The class record's $classes: this class first, then its ancestors.
    virtual std::vector<std::string> classHierarchy() const { return {className(), "NSObject"}; }
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

// Builds an object from the keyed values of its archive record; null refuses the record.
using CodingFactory = std::function<std::shared_ptr<Coding>(KeyedUnarchiver& coder)>;

class ClassRegistry {
public:
    static ClassRegistry& shared();

    void registerClass(const std::string& name, CodingFactory factory);
    std::optional<CodingFactory> factory(const std::string& name) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, CodingFactory> factories_;
};

} // namespace Foundation
