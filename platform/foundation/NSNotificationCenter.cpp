#include "platform/foundation/NSNotificationCenter.h"

#include "platform/PlatformContext.h"

NSNotificationCenter& NSNotificationCenter::defaultCenter() { return PlatformContext::current().notificationCenter(); }

void NSNotificationCenter::addObserverSelectorNameObject(const void* observer, Handler handler, const std::string& name,
                                                         const void* object)
{
    entries_.push_back(Entry{observer, name, object, std::move(handler), std::make_shared<bool>(true)});
}

void NSNotificationCenter::removeObserver(const void* observer)
{
    std::erase_if(entries_, [observer](Entry& e) {
        if (e.observer != observer)
            return false;
        *e.alive = false;
        return true;
    });
}

void NSNotificationCenter::postNotificationNameObject(const std::string& name, const void* object)
{
    const NSNotification note{name, object};
    std::vector<std::pair<std::shared_ptr<bool>, Handler>> targets;
    for (const auto& e : entries_)
        if ((e.name.empty() || e.name == name) && (!e.object || e.object == object))
            targets.emplace_back(e.alive, e.handler);
    for (auto& [alive, handler] : targets)
        if (*alive)
            handler(note);
}
