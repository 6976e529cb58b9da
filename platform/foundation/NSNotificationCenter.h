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

// Synchronous broadcast on the main thread. Observers and senders are identified by
// address; an observer removed while a notification is being delivered is not called
// again, even later in that same delivery.
class NSNotificationCenter {
public:
    using Handler = std::function<void(const NSNotification&)>;

    static NSNotificationCenter& defaultCenter();

    // `object` null: notifications from every sender.
    void addObserverSelectorNameObject(const void* observer, Handler handler, const std::string& name,
                                       const void* object);
    // Drops every registration of the observer.
    void removeObserver(const void* observer);
    void postNotificationNameObject(const std::string& name, const void* object);

    size_t observerCount() const { return entries_.size(); }

private:
    struct Entry {
        const void* observer;
        std::string name;
        const void* object;
        Handler handler;
        std::shared_ptr<bool> alive;
    };
    std::vector<Entry> entries_;
};
