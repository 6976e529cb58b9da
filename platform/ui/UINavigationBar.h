#pragma once

#include "platform/ui/UIView.h"

#include <functional>
#include <memory>
#include <vector>

class UINavigationItem;
class UIBarButtonItem;

enum UIBarStyle {
    UIBarStyleDefault = 0,
    UIBarStyleBlack = 1,
    UIBarStyleBlackOpaque = 1,
    UIBarStyleBlackTranslucent = 2,
};

// The 44-point bar over a navigation stack: the top item's title in the middle, its left
// item (or a back button titled after the item below) and its right item.
class UINavigationBar : public UIView {
public:
    explicit UINavigationBar(CGRect frame = CGRectZero);

    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle style);

    // Bottom first; the bar reads them each time it draws or is touched.
    void setItems(std::vector<UINavigationItem*> items);
    UINavigationItem* topItem() const;
    UINavigationItem* backItem() const;

    // The back button was pressed.
    std::function<void()> onBack;

    void drawRect(CGRect rect) override;
    void touchesBeganWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesMovedWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesEndedWithEvent(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelledWithEvent(const UITouchSet& touches, UIEvent* event) override;

    static constexpr float kHeight = 44.0f;

    // Where each part is laid out, in the bar's coordinates (empty rect when absent).
    CGRect leftButtonRect() const;
    CGRect rightButtonRect() const;

private:
    enum class Part { None, Left, Right };
    Part partAt(CGPoint p) const;
    std::string leftTitle() const;
    bool leftIsBack() const;

    UIBarStyle barStyle_ = UIBarStyleDefault;
    std::vector<UINavigationItem*> items_;
    Part pressed_ = Part::None;
    bool pressedInside_ = false;
};
