/*
 * Delivers named notifications synchronously to the handlers registered for them, and ties each
 * registration to a handle. Handles reach the centre through a weak pointer to a shared cell
 * holding its address, so they do nothing once the centre is gone. Posting works on a copied list
 * of handlers, and a shared flag per entry tells it which were removed meanwhile.
 */
#include "platform/foundation/NSNotificationCenter.h"

#include "platform/foundation/PlatformContext.h"

#include <algorithm>

NSNotificationCenter::NSNotificationCenter() : self_(std::make_shared<NSNotificationCenter*>(this)) {}

NSNotificationCenter::~NSNotificationCenter() { *self_ = nullptr; }

NSNotificationCenter& NSNotificationCenter::defaultCenter() { return PlatformContext::current().notificationCenter(); }

NSNotificationObserver NSNotificationCenter::addObserverSelectorNameObject(Handler handler, const std::string& name,
                                                                           const void* object)
{
    const Id id = nextId_++;
    // The flag is shared with the copies a running post holds, which is how remove() reaches a
    // delivery already under way.
    entries_.push_back(Entry{id, name, object, std::move(handler), std::make_shared<bool>(true)});
    return NSNotificationObserver(self_, id);
}

void NSNotificationCenter::remove(Id id)
{
    std::erase_if(entries_, [id](Entry& e) {
        if (e.id != id)
            return false;
        *e.alive = false;
        return true;
    });
}

bool NSNotificationCenter::contains(Id id) const
{
    return std::any_of(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
}

void NSNotificationCenter::postNotificationNameObject(const std::string& name, const void* object)
{
    const NSNotification note{name, object};
    // Handlers may add or remove observers, which would invalidate an iteration over entries_. One
    // added during the post waits for the next; if the first handler removes the second, the flag
    // check below skips it.
    std::vector<std::pair<std::shared_ptr<bool>, Handler>> targets;
    for (const auto& e : entries_)
        if ((e.name.empty() || e.name == name) && (!e.object || e.object == object))
            targets.emplace_back(e.alive, e.handler);
    for (auto& [alive, handler] : targets)
        if (*alive)
            handler(note);
}

NSNotificationObserver::NSNotificationObserver(NSNotificationObserver&& o) noexcept
    : center_(std::move(o.center_)), id_(o.id_)
{
    // Zero marks an empty handle, as ids start at 1.
    o.id_ = 0;
}

NSNotificationObserver& NSNotificationObserver::operator=(NSNotificationObserver&& o) noexcept
{
    if (this != &o) {
        // The registration held so far is removed first; overwriting the id would leave its entry
        // in the centre with no handle to remove it.
        reset();
        center_ = std::move(o.center_);
        id_ = o.id_;
        o.id_ = 0;
    }
    return *this;
}

NSNotificationCenter* NSNotificationObserver::center() const
{
    auto self = center_.lock();
    return self ? *self : nullptr;
}

void NSNotificationObserver::reset()
{
    if (id_ != 0)
        if (NSNotificationCenter* c = center())
            c->remove(id_);
    center_.reset();
    id_ = 0;
}

bool NSNotificationObserver::active() const
{
    NSNotificationCenter* c = id_ != 0 ? center() : nullptr;
    return c && c->contains(id_);
}
