#pragma once

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UITextStyle.h"
#include "platform/ui/UIView.h"

#include <memory>
#include <string>

class UIColor;
class UIFont;

// Static text, vertically centred in its bounds, ellipsised at the end when it does not fit.
// A label is clear by default and ignores touches.
class UILabel : public UIView, public UITextStyle {
public:
    explicit UILabel(CGRect frame = CGRectZero);
    // Reads "text", "fontSize", "bold", "textColor", "textAlignment" ("left", "center",
    // "right"), "numberOfLines", "shadowColor", "shadowOffset".
    explicit UILabel(const LayoutElement& coder);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    int numberOfLines() const { return numberOfLines_; } // 0: as many as fit
    void setNumberOfLines(int lines);
    const std::shared_ptr<UIColor>& shadowColor() const { return shadowColor_; }
    CGSize shadowOffset() const { return shadowOffset_; }

    void drawRect(CGRect rect) override;

protected:
    void textStyleDidChange(bool fontChanged) override { setNeedsDisplay(); }

private:
    TextStyle style() const;

    std::string text_;
    std::shared_ptr<UIColor> shadowColor_;
    CGSize shadowOffset_{0, -1};
    int numberOfLines_ = 1;
};
