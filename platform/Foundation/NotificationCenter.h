#pragma once
// Named notifications, delivered synchronously on the poster's thread to the observers that
// match, in the order they registered. Observers register for a name (empty: every name) and
// an optional object (nullptr: any poster); the returned token removes the observer when it is
// destroyed or reset. Observers may be added and removed from inside a delivery: a removed
// observer is not called again, one added during a delivery hears only later posts.
// Any thread.

#include "Foundation/ValueFwd.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

class RunLoop;
// What an observer is handed (Foundation/Notification.h).
struct Notification;

class NotificationCenter;

// Keeps an observer registered while it lives. Move-only.
class ObserverToken {
public:
    ObserverToken() = default;
    ~ObserverToken() { reset(); }
    ObserverToken(ObserverToken&& other) noexcept = default;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    // Removes the observer now; it is not called again, even by a delivery under way.
    void reset();
    bool active() const;

private:
    friend class NotificationCenter;
    struct Entry;
    struct Registry;
    ObserverToken(std::weak_ptr<Registry> registry, std::shared_ptr<Entry> entry)
        : registry_(std::move(registry)), entry_(std::move(entry)) {}
    std::weak_ptr<Registry> registry_;
    std::shared_ptr<Entry> entry_;
};

class NotificationCenter {
public:
    using Block = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();

    // The process's default centre.
    static NotificationCenter& defaultCenter();

    [[nodiscard]] ObserverToken addObserver(std::string name, const void* object, Block block);

    // Delivers to every matching observer before returning, on the caller's thread.
    void post(const Notification& notification) const;
    void post(std::string name, const void* object = nullptr) const;
    void post(std::string name, const void* object, Dictionary userInfo) const;
    // A user info of one text under key, for posters that need only the names of the value types.
    void post(std::string name, const void* object, std::string key, std::string text) const;

    // Wraps an observer that touches the user interface: called on the loop's thread it runs
    // at once; called on another thread it hands a copy of the notification to the loop.
    static Block onMainThread(Block block);
    static Block onThreadOf(RunLoop& loop, Block block);

private:
    std::shared_ptr<ObserverToken::Registry> registry_;
};

} // namespace Foundation
