#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct NSNotification {
    std::string name;
    const void* object = nullptr;
};

class NSNotificationObserver;

// Synchronous broadcast on the main thread. Senders are identified by address. Every
// registration is owned by the handle it returns: dropping or resetting the handle removes
// it, and a registration removed while a notification is being delivered is not called
// again, even later in that same delivery.
class NSNotificationCenter {
public:
    using Handler = std::function<void(const NSNotification&)>;

    NSNotificationCenter();
    ~NSNotificationCenter();
    NSNotificationCenter(const NSNotificationCenter&) = delete;
    NSNotificationCenter& operator=(const NSNotificationCenter&) = delete;

    static NSNotificationCenter& defaultCenter();

    // `name` empty: every name; `object` null: notifications from every sender.
    [[nodiscard]] NSNotificationObserver addObserverSelectorNameObject(Handler handler, const std::string& name,
                                                                       const void* object);
    void postNotificationNameObject(const std::string& name, const void* object);

    size_t observerCount() const { return entries_.size(); }

private:
    friend class NSNotificationObserver;
    using Id = std::uint64_t;

    void remove(Id id);
    bool contains(Id id) const;

    struct Entry {
        Id id;
        std::string name;
        const void* object;
        Handler handler;
        std::shared_ptr<bool> alive;
    };
    std::vector<Entry> entries_;
    Id nextId_ = 1;
    // What the handles hold weakly: cleared as the centre goes, so that a handle released
    // later (a shared object that outlives the platform context) does nothing.
    std::shared_ptr<NSNotificationCenter*> self_;
};

// One registration with a notification centre, removed when the handle is reset, assigned
// over or destroyed (a class keeps its observations as members, like its run-loop
// registrations, and has nothing to remove by hand). Move-only.
class NSNotificationObserver {
public:
    NSNotificationObserver() = default;
    ~NSNotificationObserver() { reset(); }
    NSNotificationObserver(NSNotificationObserver&& o) noexcept;
    NSNotificationObserver& operator=(NSNotificationObserver&& o) noexcept;
    NSNotificationObserver(const NSNotificationObserver&) = delete;
    NSNotificationObserver& operator=(const NSNotificationObserver&) = delete;

    // Removes the registration now; the handle is empty afterwards.
    void reset();
    // Still registered: not reset, and its centre alive.
    bool active() const;

private:
    friend class NSNotificationCenter;
    NSNotificationObserver(std::weak_ptr<NSNotificationCenter*> center, NSNotificationCenter::Id id)
        : center_(std::move(center)), id_(id)
    {
    }
    NSNotificationCenter* center() const;

    std::weak_ptr<NSNotificationCenter*> center_;
    NSNotificationCenter::Id id_ = 0;
};
