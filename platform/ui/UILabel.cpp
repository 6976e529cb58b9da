/*
 * Draws a string with an optional shadow through TextRenderer, building the style afresh on each
 * draw from the inherited text settings and the line limit. Setters only store a value and request
 * a redraw.
 */
#include "platform/ui/UILabel.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/TextRenderer.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

UILabel::UILabel(CGRect frame) : UIView(frame)
{
    setOpaque(false);
    setUserInteractionEnabled(false);
}

UILabel::UILabel(const LayoutElement& e) : UIView(e)
{
    // UIView(e) has already run, so these defaults apply only to keys the element omits; setting
    // them unconditionally would override an explicit choice.
    if (!e.has("opaque"))
        setOpaque(false);
    if (!e.has("userInteractionEnabled"))
        setUserInteractionEnabled(false);
    if (auto t = e.string("text"))
        text_ = *t;
    readTextStyle(e);
    if (auto n = e.integer("numberOfLines")) {
        if (*n < 0)
            e.fail("numberOfLines must be 0 (no limit) or more");
        numberOfLines_ = *n;
    }
    if (auto c = e.color("shadowColor"))
        shadowColor_ = *c;
    if (auto s = e.size("shadowOffset"))
        shadowOffset_ = *s;
}

void UILabel::setNumberOfLines(int lines)
{
    // An unchanged value returns early and costs no redraw.
    if (lines == numberOfLines_)
        return;
    numberOfLines_ = lines;
    setNeedsDisplay();
}

void UILabel::setText(const std::string& text)
{
    if (text == text_)
        return;
    text_ = text;
    setNeedsDisplay();
}

TextStyle UILabel::style() const
{
    TextStyle s = rendererStyle();
    s.numberOfLines = numberOfLines_;
    return s;
}

void UILabel::drawRect(CGRect)
{
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c || text_.empty())
        return;
    TextStyle s = style();
    CGRect b = bounds();
    // The shadow goes first so the text covers it. With the default offset (0, -1), bounds
    // starting at y = 0 give a shadow rectangle starting at y = -1.
    if (shadowColor_) {
        // Only the colour differs in this copy, so both passes share the same line limit and font.
        TextStyle shadow = s;
        shadow.color = shadowColor_->CGColor();
        TextRenderer::drawTextInRect(c, text_, CGRectOffset(b, shadowOffset_.width, shadowOffset_.height), shadow);
    }
    TextRenderer::drawTextInRect(c, text_, b, s);
}
