/*
 * Keeps the font, colour and alignment of a text view and packs them into the TextStyle the
 * renderer takes. The setters swap a null for a default and then report through
 * textStyleDidChange, while readTextStyle writes the fields without reporting. font_ and
 * textColor_ must stay non-null, because rendererStyle dereferences both unchecked.
 */
#include "platform/ui/UITextStyle.h"

#include "platform/ui/LayoutElement.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

namespace {
constexpr float kDefaultFontSize = 17;
}

UITextStyle::UITextStyle() : font_(UIFont::systemFontOfSize(kDefaultFontSize)), textColor_(UIColor::whiteColor()) {}

UITextStyle::~UITextStyle() = default;

void UITextStyle::setFont(std::shared_ptr<UIFont> font)
{
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(kDefaultFontSize);
    textStyleDidChange(true);
}

void UITextStyle::setTextColor(std::shared_ptr<UIColor> color)
{
    textColor_ = color ? std::move(color) : UIColor::clearColor();
    textStyleDidChange(false);
}

void UITextStyle::readTextStyle(const LayoutElement& e)
{
    font_ = UIFont::systemFontFromLayout(e, kDefaultFontSize, false);
    // An absent entry keeps the present colour, whereas an entry holding null becomes clear, so
    // textColor_ is not left null. The font above is replaced in either case.
    if (auto c = e.color("textColor"))
        textColor_ = *c ? *c : UIColor::clearColor();
    if (auto a = e.enumeration(
            "textAlignment",
            {{"left", UITextAlignmentLeft}, {"center", UITextAlignmentCenter}, {"right", UITextAlignmentRight}}))
        alignment_ = static_cast<UITextAlignment>(*a);
}

TextStyle UITextStyle::rendererStyle(CGColor color) const
{
    TextStyle s;
    s.family = font_->familyName();
    s.size = font_->pointSize();
    s.bold = font_->isBold();
    s.color = color;
    s.alignment = alignment_ == UITextAlignmentCenter  ? TextAlignment::Center
                  : alignment_ == UITextAlignmentRight ? TextAlignment::Right
                                                       : TextAlignment::Left;
    return s;
}

TextStyle UITextStyle::rendererStyle() const { return rendererStyle(textColor_->CGColor()); }
