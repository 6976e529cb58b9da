/*
 * Builds bar button items from a title or a system item and runs their actions, remembering at
 * construction whether a target was given so that an item made without one still runs while an
 * item whose target has died does nothing.
 */
#include "platform/ui/UIBarButtonItem.h"

namespace {

// lock() and expired() cannot tell a weak_ptr that never had an owner from one whose owner has
// died. Ownership order can: only one without a control block is equivalent to an empty weak_ptr.
bool isEmptyWeak(const std::weak_ptr<void>& w)
{
    std::weak_ptr<void> empty;
    return !w.owner_before(empty) && !empty.owner_before(w);
}

std::string systemTitle(UIBarButtonSystemItem item)
{
    switch (item) {
    case UIBarButtonSystemItemDone:
        return "Done";
    case UIBarButtonSystemItemCancel:
        return "Cancel";
    case UIBarButtonSystemItemEdit:
        return "Edit";
    case UIBarButtonSystemItemSave:
        return "Save";
    case UIBarButtonSystemItemAdd:
        return "+";
    }
    return "";
}

} // namespace

UIBarButtonItem::UIBarButtonItem(std::string title, UIBarButtonItemStyle style, std::weak_ptr<void> target,
                                 std::function<void()> action)
    : title_(std::move(title)), style_(style), target_(std::move(target)), hasTarget_(!isEmptyWeak(target_)),
      action_(std::move(action))
{
}

UIBarButtonItem::UIBarButtonItem(UIBarButtonSystemItem item, std::weak_ptr<void> target, std::function<void()> action)
    : UIBarButtonItem(systemTitle(item),
                      item == UIBarButtonSystemItemDone || item == UIBarButtonSystemItemSave
                          ? UIBarButtonItemStyleDone
                          : UIBarButtonItemStyleBordered,
                      std::move(target), std::move(action))
{
}

void UIBarButtonItem::performAction() const
{
    if (!action_ || !enabled_)
        return;
    // The target stays alive through its own action, even if the action closes its screen.
    std::shared_ptr<void> target;
    if (hasTarget_) {
        target = target_.lock();
        if (!target)
            return;
    }
    // Runs a copy, so the callable outlives its own call even if the action destroys this item.
    auto action = action_;
    action();
}
