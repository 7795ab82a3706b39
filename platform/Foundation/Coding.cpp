#include "Foundation/Coding.h"

namespace Foundation {

ClassRegistry& ClassRegistry::shared() {
    static ClassRegistry* registry = new ClassRegistry();
    return *registry;
}

void ClassRegistry::registerClass(const std::string& name, CodingFactory factory) {
    std::lock_guard lock(mutex_);
    factories_[name] = std::move(factory);
}

std::optional<CodingFactory> ClassRegistry::factory(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = factories_.find(name);
    if (it == factories_.end()) {
        return std::nullopt;
    }
    return it->second;
}

} // namespace Foundation
