/*
 * Stores a screen's title and bar buttons, and reports every assignment through onChange, even of
 * an equal value.
 */
#include "platform/ui/UINavigationItem.h"

void UINavigationItem::setTitle(const std::string& title)
{
    title_ = title;
    changed();
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item)
{
    left_ = std::move(item);
    changed();
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item)
{
    right_ = std::move(item);
    changed();
}
