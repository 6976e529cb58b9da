#pragma once

#include <functional>
#include <memory>
#include <string>

class UIBarButtonItem;

// What a controller shows in the navigation bar while it is on top of the stack.
class UINavigationItem {
public:
    explicit UINavigationItem(std::string title = {}) : title_(std::move(title)) {}

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    const std::shared_ptr<UIBarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    const std::shared_ptr<UIBarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
    // The back button shown by the next controller pushed; default: one titled like this item.
    const std::shared_ptr<UIBarButtonItem>& backBarButtonItem() const { return back_; }
    bool hidesBackButton() const { return hidesBackButton_; }

    // Called after any change (the navigation bar redraws).
    std::function<void()> onChange;

private:
    void changed()
    {
        if (onChange)
            onChange();
    }

    std::string title_;
    std::shared_ptr<UIBarButtonItem> left_;
    std::shared_ptr<UIBarButtonItem> right_;
    std::shared_ptr<UIBarButtonItem> back_;
    bool hidesBackButton_ = false;
};
