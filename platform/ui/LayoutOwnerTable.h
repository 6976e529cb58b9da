#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

class UIBarButtonItem;
class UIView;

// What a layout's owner (a view controller) offers to a layout by name: outlets, which take
// a view and answer false when it is of the wrong class, and actions without arguments.
struct LayoutOwnerTable {
    using Outlet = std::function<bool(std::shared_ptr<UIView>)>;
    using Action = std::function<void()>;

    using ItemOutlet = std::function<void(std::shared_ptr<UIBarButtonItem>)>;

    std::map<std::string, Outlet> outlets;
    std::map<std::string, Action> actions;
    // Outlets for the layout's bar button items (its "barButtonItems" list).
    std::map<std::string, ItemOutlet> itemOutlets;
    // Makes the owner the delegate of a view whose element says "delegate": "owner"; false
    // when that view takes no delegate the owner can be. Unset: the owner is nobody's delegate.
    std::function<bool(UIView&)> becomeDelegateOf;

    // An outlet that stores into an owning field of class T.
    template <class T> static Outlet outlet(std::shared_ptr<T>& field)
    {
        return [&field](std::shared_ptr<UIView> view) {
            auto typed = std::dynamic_pointer_cast<T>(view);
            if (view && !typed)
                return false;
            field = std::move(typed);
            return true;
        };
    }

    static ItemOutlet itemOutlet(std::shared_ptr<UIBarButtonItem>& field)
    {
        return [&field](std::shared_ptr<UIBarButtonItem> item) { field = std::move(item); };
    }
};
