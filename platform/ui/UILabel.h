#pragma once

#include "platform/graphics/CGGeometry.h"
#include "platform/ui/UIView.h"

#include <memory>
#include <string>

class UIColor;
class UIFont;

enum UITextAlignment {
    UITextAlignmentLeft = 0,
    UITextAlignmentCenter = 1,
    UITextAlignmentRight = 2,
};

// Static text, vertically centred in its bounds, ellipsised at the end when it does not fit.
// A label is clear by default and ignores touches.
class UILabel : public UIView {
public:
    explicit UILabel(CGRect frame = CGRectZero);
    // Reads "text", "fontSize", "bold", "textColor", "textAlignment" ("left", "center",
    // "right"), "numberOfLines", "shadowColor", "shadowOffset".
    explicit UILabel(const LayoutElement& coder);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const std::shared_ptr<UIFont>& font() const { return font_; }
    void setFont(std::shared_ptr<UIFont> font);
    const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
    void setTextColor(std::shared_ptr<UIColor> color);
    UITextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(UITextAlignment alignment);
    int numberOfLines() const { return numberOfLines_; } // 0: as many as fit
    void setNumberOfLines(int lines);
    const std::shared_ptr<UIColor>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::shared_ptr<UIColor> color);
    CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(CGSize offset);

    // The size the text needs (no wider than the label when it has several lines).
    CGSize sizeThatFits(CGSize size) const;
    void sizeToFit();

    void drawRect(CGRect rect) override;

private:
    std::string text_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    std::shared_ptr<UIColor> shadowColor_;
    CGSize shadowOffset_{0, -1};
    UITextAlignment alignment_ = UITextAlignmentLeft;
    int numberOfLines_ = 1;
};
