#pragma once

#include "platform/graphics/TextRenderer.h"

#include <memory>

class LayoutElement;
class UIColor;
class UIFont;

enum UITextAlignment {
    UITextAlignmentLeft = 0,
    UITextAlignmentCenter = 1,
    UITextAlignmentRight = 2,
};

// The font, colour and alignment of a view's text, shared by the label and the text field:
// the system font of 17 points, white, left-aligned unless set.
//
// A view mixes it in and hears every change through `textStyleDidChange`, where it asks for
// a redraw (and re-measures, when the font changed).
class UITextStyle {
public:
    const std::shared_ptr<UIFont>& font() const { return font_; }
    // Null: the system font of 17 points.
    void setFont(std::shared_ptr<UIFont> font);
    const std::shared_ptr<UIColor>& textColor() const { return textColor_; }
    // Null: clear (the text is not drawn).
    void setTextColor(std::shared_ptr<UIColor> color);
    UITextAlignment textAlignment() const { return alignment_; }

protected:
    UITextStyle();
    ~UITextStyle();
    UITextStyle(const UITextStyle&) = delete;
    UITextStyle& operator=(const UITextStyle&) = delete;

    // Reads "fontSize", "bold", "textColor" and "textAlignment" ("left", "center", "right").
    // Sends no change.
    void readTextStyle(const LayoutElement& element);
    // The style as the text renderer takes it, in `color`.
    TextStyle rendererStyle(CGColor color) const;
    TextStyle rendererStyle() const;

    virtual void textStyleDidChange(bool fontChanged) = 0;

private:
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    UITextAlignment alignment_ = UITextAlignmentLeft;
};
