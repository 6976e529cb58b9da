#pragma once

#include <functional>
#include <memory>
#include <string>

enum UIBarButtonSystemItem {
    UIBarButtonSystemItemDone = 0,
    UIBarButtonSystemItemCancel = 1,
    UIBarButtonSystemItemEdit = 2,
    UIBarButtonSystemItemSave = 3,
    UIBarButtonSystemItemAdd = 4,
};

enum UIBarButtonItemStyle {
    UIBarButtonItemStylePlain = 0,
    UIBarButtonItemStyleBordered = 1,
    UIBarButtonItemStyleDone = 2,
};

// A button of a navigation bar: a title and an action with a liveness target.
class UIBarButtonItem {
public:
    UIBarButtonItem(std::string title, UIBarButtonItemStyle style, std::weak_ptr<void> target,
                    std::function<void()> action);
    // "Done", "Cancel", ... with the matching style.
    UIBarButtonItem(UIBarButtonSystemItem item, std::weak_ptr<void> target, std::function<void()> action);

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    UIBarButtonItemStyle style() const { return style_; }
    void setStyle(UIBarButtonItemStyle style) { style_ = style; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // Runs the action unless its target has died.
    void performAction() const;

private:
    std::string title_;
    UIBarButtonItemStyle style_;
    std::weak_ptr<void> target_;
    bool hasTarget_;
    std::function<void()> action_;
    bool enabled_ = true;
};
