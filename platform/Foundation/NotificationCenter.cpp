#include "Foundation/NotificationCenter.h"

#include "Foundation/Notification.h"
#include "Foundation/RunLoop.h"
#include "Foundation/Value.h"

#include <algorithm>
#include <atomic>

namespace Foundation {

struct ObserverToken::Entry {
    std::string name;
    const void* object;
    NotificationCenter::Block block;
    std::atomic<bool> active{true};
};

struct ObserverToken::Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;

    void remove(const std::shared_ptr<Entry>& entry) {
        std::lock_guard lock(mutex);
        entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    }
};

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        reset();
        registry_ = std::move(other.registry_);
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void ObserverToken::reset() {
    if (!entry_) {
        return;
    }
    entry_->active.store(false);
    if (auto registry = registry_.lock()) {
        registry->remove(entry_);
    }
    entry_.reset();
    registry_.reset();
}

bool ObserverToken::active() const {
    return entry_ && entry_->active.load();
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<ObserverToken::Registry>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

ObserverToken NotificationCenter::addObserver(std::string name, const void* object, Block block) {
    auto entry = std::make_shared<ObserverToken::Entry>();
    entry->name = std::move(name);
    entry->object = object;
    entry->block = std::move(block);
    {
        std::lock_guard lock(registry_->mutex);
        registry_->entries.push_back(entry);
    }
    return ObserverToken(registry_, entry);
}

void NotificationCenter::post(const Notification& notification) const {
    std::vector<std::shared_ptr<ObserverToken::Entry>> matching;
    {
        std::lock_guard lock(registry_->mutex);
        for (const auto& entry : registry_->entries) {
            if ((entry->name.empty() || entry->name == notification.name) &&
                (!entry->object || entry->object == notification.object)) {
                matching.push_back(entry);
            }
        }
    }
    for (const auto& entry : matching) {
        if (entry->active.load() && entry->block) {
            entry->block(notification);
        }
    }
}

void NotificationCenter::post(std::string name, const void* object) const {
    post(Notification{std::move(name), object, Value(), Dictionary()});
}

void NotificationCenter::post(std::string name, const void* object, Dictionary userInfo) const {
    post(Notification{std::move(name), object, Value(), std::move(userInfo)});
}

void NotificationCenter::post(std::string name, const void* object, std::string key,
                              std::string text) const {
    post(std::move(name), object, Dictionary{{std::move(key), Value(std::move(text))}});
}

NotificationCenter::Block NotificationCenter::onMainThread(Block block) {
    return onThreadOf(RunLoop::main(), std::move(block));
}

NotificationCenter::Block NotificationCenter::onThreadOf(RunLoop& loop, Block block) {
    auto shared = std::make_shared<Block>(std::move(block));
    return [&loop, shared](const Notification& notification) {
        if (loop.ownsThread()) {
            (*shared)(notification);
            return;
        }
        loop.perform([shared, copy = notification] { (*shared)(copy); }, false);
    };
}

} // namespace Foundation
