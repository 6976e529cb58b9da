/*
 * Keeps a button's images, background images, titles and title colours in tables keyed by the
 * control's state word, and draws the button from them. The layout constructor and the setters
 * fill the tables. The current getters resolve the present state through lookup, which falls back
 * to the normal entry, while the ForState getters return exact matches only. Drawing relies on
 * that difference: an image borrowed from the normal state may be darkened or faded, one set for
 * the exact state is drawn as it is. The symbol types bypass the tables and are drawn as paths,
 * with an enlarged touch area.
 */
#include "platform/ui/UIButton.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/TextRenderer.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The look of the buttons the platform draws itself: calm light strokes on the dark
// screens, a soft glow while pressed.
constexpr CGColor kAccent{0.40, 0.74, 1.0, 1.0};
constexpr CGColor kPlateFill{0.16, 0.19, 0.24, 1.0};
constexpr CGColor kPlatePressed{0.24, 0.29, 0.36, 1.0};
constexpr CGColor kPlateStroke{1.0, 1.0, 1.0, 0.14};

// Draws the image with its visible pixels darkened (pressed) or faded (disabled).
void drawImageAdjusted(const UIImage& image, CGRect rect, bool darken, bool fade)
{
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c)
        return;
    // Fading alone needs no layer, since the alpha can go straight into the image draw.
    if (!darken) {
        image.drawInRectWithAlpha(rect, fade ? 0.4f : 1.0f);
        return;
    }
    CGContextSaveGState(c);
    CGContextSetAlpha(c, fade ? 0.4f : 1.0f);
    // The layer starts out transparent, so the source-atop fill below finds only the image's own
    // pixels. Without it the shade would also fall on whatever was already painted behind the
    // button.
    CGContextBeginTransparencyLayer(c);
    image.drawInRect(rect);
    // Shade only where the image has ink, keeping its edges and holes.
    CGContextSetBlendMode(c, kCGBlendModeSourceAtop);
    // Black at 0.38 leaves 0.62 of each colour: an opaque white pixel becomes 0.62 grey. The fill
    // can cover the whole clip box because the blend mode confines it to the image.
    CGContextSetFillColorWithColor(c, CGColor{0, 0, 0, 0.38});
    CGContextFillRect(c, CGContextGetClipBoundingBox(c));
    CGContextEndTransparencyLayer(c);
    CGContextRestoreGState(c);
}

} // namespace

UIButton::UIButton(UIButtonType type, CGRect frame) : UIControl(frame), type_(type)
{
    // The plate's corners and the space around a title or symbol stay unpainted, so what lies
    // behind must show through.
    setOpaque(false);
    font_ = type == UIButtonTypeRoundedRect ? UIFont::boldSystemFontOfSize(15) : UIFont::systemFontOfSize(15);
}

// For each table the single key ("image") is read before the per-state map ("images"), so a map
// entry for the normal state replaces the single one. An image that is not found or a colour that
// cannot be parsed is reported through e.fail, naming the key at fault.
UIButton::UIButton(const LayoutElement& e) : UIControl(e), type_(UIButtonTypeCustom)
{
    std::map<std::string, int> types;
    for (auto [name, value] :
         std::initializer_list<std::pair<const char*, int>>{{"Custom", UIButtonTypeCustom},
                                                            {"RoundedRect", UIButtonTypeRoundedRect},
                                                            {"DetailDisclosure", UIButtonTypeDetailDisclosure},
                                                            {"InfoLight", UIButtonTypeInfoLight},
                                                            {"InfoDark", UIButtonTypeInfoDark},
                                                            {"ContactAdd", UIButtonTypeContactAdd}}) {
        // Each type is accepted in three spellings, for example "InfoLight", "infoLight" and
        // "UIButtonTypeInfoLight".
        std::string upper = name;
        std::string lower = upper;
        lower[0] = char(std::tolower(lower[0]));
        types[upper] = value;
        types[lower] = value;
        types["UIButtonType" + upper] = value;
    }
    if (auto t = e.enumeration("buttonType", types))
        type_ = static_cast<UIButtonType>(*t);
    // A layout that says nothing gets the same non-opaque button as the other constructor; an
    // explicit value is not overridden here.
    if (!e.has("opaque"))
        setOpaque(false);
    // Must follow the reading of buttonType, because the default font depends on the final type.
    font_ = UIFont::systemFontFromLayout(e, 15, type_ == UIButtonTypeRoundedRect);

    if (auto img = e.image("image"))
        images_[UIControlStateNormal] = img;
    if (auto map = e.stringMap("images"))
        for (auto& [state, file] : *map) {
            auto img = UIImage::imageNamed(file);
            if (!img)
                e.fail("\"images\": no image \"" + file + "\" in the images folder");
            images_[e.stateWord(state)] = img;
        }
    if (auto img = e.image("backgroundImage"))
        backgroundImages_[UIControlStateNormal] = img;
    if (auto map = e.stringMap("backgroundImages"))
        for (auto& [state, file] : *map) {
            auto img = UIImage::imageNamed(file);
            if (!img)
                e.fail("\"backgroundImages\": no image \"" + file + "\" in the images folder");
            backgroundImages_[e.stateWord(state)] = img;
        }
    if (auto t = e.string("title"))
        titles_[UIControlStateNormal] = *t;
    if (auto map = e.stringMap("titles"))
        for (auto& [state, text] : *map)
            titles_[e.stateWord(state)] = text;
    // The key can be present and still hold a null colour. That is stored as clear, because a null
    // entry would send currentTitleColor on to its default and make the title visible.
    if (auto c = e.color("titleColor"))
        titleColors_[UIControlStateNormal] = *c ? *c : UIColor::clearColor();
    if (auto map = e.stringMap("titleColors"))
        for (auto& [state, text] : *map) {
            auto c = UIColor::colorWithString(text);
            if (!c)
                e.fail("\"titleColors\": \"" + text + "\" is not a colour");
            titleColors_[e.stateWord(state)] = c;
        }
    if (auto v = e.boolean("adjustsImageWhenHighlighted"))
        adjustsImageWhenHighlighted_ = *v;
}

// The symbol types get a 22 by 22 frame to draw in; the others start with an empty frame and show
// nothing of use until they are given a size.
std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type)
{
    CGRect frame = CGRectZero;
    if (type == UIButtonTypeInfoLight || type == UIButtonTypeInfoDark || type == UIButtonTypeDetailDisclosure ||
        type == UIButtonTypeContactAdd)
        frame = CGRectMake(0, 0, 22, 22);
    return std::make_shared<UIButton>(type, frame);
}

// The whole state word must match; a combined state is not split into its bits. With entries for
// normal and highlighted only, a button both highlighted and disabled gets the normal entry. When
// that is missing too, the result is a null pointer or an empty string.
template <class T> T UIButton::lookup(const std::map<std::uint32_t, T>& table, std::uint32_t state)
{
    if (auto it = table.find(state); it != table.end())
        return it->second;
    if (auto it = table.find(UIControlStateNormal); it != table.end())
        return it->second;
    return T{};
}

void UIButton::setImageForState(std::shared_ptr<UIImage> image, std::uint32_t state)
{
    // Null erases the entry, so that the state falls back to the normal image. A stored null would
    // end the lookup there and show no image.
    if (image)
        images_[state] = std::move(image);
    else
        images_.erase(state);
    setNeedsDisplay();
}

void UIButton::setTitleForState(const std::string& title, std::uint32_t state)
{
    // An empty title is stored, not erased, so it hides the normal title in that state.
    titles_[state] = title;
    setNeedsDisplay();
}

// Exact match without the fallback: drawRect takes null here as the sign that the image it shows
// belongs to the normal state.
std::shared_ptr<UIImage> UIButton::imageForState(std::uint32_t state) const
{
    auto it = images_.find(state);
    return it == images_.end() ? nullptr : it->second;
}

std::shared_ptr<UIImage> UIButton::backgroundImageForState(std::uint32_t state) const
{
    auto it = backgroundImages_.find(state);
    return it == backgroundImages_.end() ? nullptr : it->second;
}

std::string UIButton::titleForState(std::uint32_t state) const
{
    auto it = titles_.find(state);
    return it == titles_.end() ? std::string() : it->second;
}

std::shared_ptr<UIColor> UIButton::titleColorForState(std::uint32_t state) const
{
    auto it = titleColors_.find(state);
    return it == titleColors_.end() ? nullptr : it->second;
}

std::shared_ptr<UIImage> UIButton::currentImage() const { return lookup(images_, state()); }
std::shared_ptr<UIImage> UIButton::currentBackgroundImage() const { return lookup(backgroundImages_, state()); }
std::string UIButton::currentTitle() const { return lookup(titles_, state()); }

// drawRect uses the result without a null check, so the search has to end in a colour: the table
// first, then the accent for the rounded type, then white.
std::shared_ptr<UIColor> UIButton::currentTitleColor() const
{
    if (auto c = lookup(titleColors_, state()))
        return c;
    if (type_ == UIButtonTypeRoundedRect)
        return UIColor::colorWithRedGreenBlueAlpha(float(kAccent.r), float(kAccent.g), float(kAccent.b), 1);
    return UIColor::whiteColor();
}

void UIButton::setFont(std::shared_ptr<UIFont> font)
{
    // Null selects the default font, because drawRect reads font_ without a check.
    font_ = font ? std::move(font) : UIFont::systemFontOfSize(15);
    setNeedsDisplay();
}

bool UIButton::pointInsideWithEvent(CGPoint point, UIEvent* event) const
{
    if (type_ == UIButtonTypeInfoLight || type_ == UIButtonTypeInfoDark || type_ == UIButtonTypeDetailDisclosure ||
        type_ == UIButtonTypeContactAdd) {
        // A 44-point target however small the symbol: a fingertip is not a cursor.
        CGRect b = bounds();
        // A 22-point side gives (44 - 22) / 2 = 11, and the negative inset grows the box by 11 at
        // each end to 44. A side of 44 or more gives 0, so the target never shrinks below the
        // bounds.
        float dx = std::max(0.0f, (44.0f - b.size.width) / 2.0f);
        float dy = std::max(0.0f, (44.0f - b.size.height) / 2.0f);
        return CGRectContainsPoint(CGRectInset(b, -dx, -dy), point);
    }
    return UIControl::pointInsideWithEvent(point, event);
}

void UIButton::drawRoundedRectFrame(CGRect rect)
{
    CGContext* c = UIGraphicsGetCurrentContext();
    CGColor fill = isHighlighted() ? kPlatePressed : kPlateFill;
    if (!isEnabled())
        fill.a *= 0.5;
    // The half-point inset keeps the one-point stroke inside rect; centred on the edge itself, its
    // outer half would fall outside.
    CGContextBeginPath(c);
    CGContextAddRoundedRect(c, CGRectInset(rect, 0.5f, 0.5f), 9);
    CGContextSetFillColorWithColor(c, fill);
    CGContextSetStrokeColorWithColor(c, kPlateStroke);
    CGContextSetLineWidth(c, 1);
    CGContextDrawPath(c, kCGPathFillStroke);
}

void UIButton::drawInfoSymbol(CGRect rect)
{
    CGContext* c = UIGraphicsGetCurrentContext();
    bool light = type_ != UIButtonTypeInfoDark;
    CGColor ink = type_ == UIButtonTypeDetailDisclosure ? CGColor{1, 1, 1, 1}
                  : light                               ? CGColor{0.92, 0.95, 1.0, 0.92}
                                                        : CGColor{0.16, 0.18, 0.22, 0.92};
    const float cx = CGRectGetMidX(rect), cy = CGRectGetMidY(rect);
    // In a 22-point box the radius is 22 / 2 - 1.5 = 9.5, which leaves room for the ring's line
    // width. The floor of 4 keeps the radius positive in a tiny or empty box.
    const float radius = std::max(4.0f, std::min(rect.size.width, rect.size.height) / 2.0f - 1.5f);
    constexpr double kTurn = 2 * std::numbers::pi;
    if (isHighlighted()) {
        // A soft glow around the symbol, fading outwards.
        CGContextSaveGState(c);
        CGContextBeginPath(c);
        CGContextAddArc(c, cx, cy, radius + 7, 0, kTurn, 0);
        CGContextClip(c);
        CGGradient glow(CGColor{ink.r, ink.g, ink.b, 0.35}, CGColor{ink.r, ink.g, ink.b, 0});
        // Drawing before the start location fills the middle, inside radius * 0.3, with the full
        // glow colour; without that flag the glow would have a hole there.
        CGContextDrawRadialGradient(c, glow, CGPointMake(cx, cy), radius * 0.3f, CGPointMake(cx, cy), radius + 7,
                                    kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
        CGContextRestoreGState(c);
    }
    CGContextBeginPath(c);
    CGContextAddArc(c, cx, cy, radius, 0, kTurn, 0);
    if (type_ == UIButtonTypeDetailDisclosure) {
        CGContextSetFillColorWithColor(c, kAccent);
        CGContextFillPath(c);
    } else {
        CGContextSetStrokeColorWithColor(c, ink);
        CGContextSetLineWidth(c, std::max(1.2f, radius * 0.16f));
        CGContextStrokePath(c);
    }
    CGContextSetStrokeColorWithColor(c, ink);
    CGContextSetFillColorWithColor(c, ink);
    CGContextSetLineCap(c, kCGLineCapRound);
    const float stroke = std::max(1.5f, radius * 0.2f);
    CGContextSetLineWidth(c, stroke);
    // Painting the circle has used up the current path, so a case can begin with a move without
    // drawing the circle again.
    switch (type_) {
    case UIButtonTypeContactAdd:
        CGContextMoveToPoint(c, cx - radius * 0.5f, cy);
        CGContextAddLineToPoint(c, cx + radius * 0.5f, cy);
        CGContextMoveToPoint(c, cx, cy - radius * 0.5f);
        CGContextAddLineToPoint(c, cx, cy + radius * 0.5f);
        CGContextStrokePath(c);
        break;
    case UIButtonTypeDetailDisclosure:
        CGContextSetLineJoin(c, kCGLineJoinRound);
        // A chevron pointing right: at radius 9.5 its tip lies 2.28 right of the centre, and its
        // ends 1.71 left and 3.99 above and below.
        CGContextMoveToPoint(c, cx - radius * 0.18f, cy - radius * 0.42f);
        CGContextAddLineToPoint(c, cx + radius * 0.24f, cy);
        CGContextAddLineToPoint(c, cx - radius * 0.18f, cy + radius * 0.42f);
        CGContextStrokePath(c);
        break;
    default:
        // The "i": a dot over a stem.
        CGContextBeginPath(c);
        // At radius 9.5 the stroke is 1.9, so the dot's radius is about 1.18, making it a little
        // wider than the stem.
        CGContextAddArc(c, cx, cy - radius * 0.45f, stroke * 0.62f, 0, kTurn, 0);
        CGContextFillPath(c);
        CGContextMoveToPoint(c, cx, cy - radius * 0.08f);
        CGContextAddLineToPoint(c, cx, cy + radius * 0.5f);
        CGContextStrokePath(c);
        break;
    }
}

// Paints from back to front: background image or plate, then image and title centred together as
// one group. The layout comes from the bounds, not from rect, so a partial redraw puts everything
// in the same place.
void UIButton::drawRect(CGRect rect)
{
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c)
        return;
    CGRect b = bounds();
    std::uint32_t word = state();
    bool highlighted = (word & UIControlStateHighlighted) != 0;
    bool disabled = (word & UIControlStateDisabled) != 0;

    if (type_ == UIButtonTypeInfoLight || type_ == UIButtonTypeInfoDark || type_ == UIButtonTypeDetailDisclosure ||
        type_ == UIButtonTypeContactAdd) {
        drawInfoSymbol(b);
        return;
    }

    if (auto bg = currentBackgroundImage()) {
        // An image set for this exact state is taken to show the state already; only the normal
        // one standing in for it is adjusted.
        bool own = backgroundImageForState(word) != nullptr;
        drawImageAdjusted(*bg, b, highlighted && !own && adjustsImageWhenHighlighted_,
                          disabled && !own && adjustsImageWhenDisabled_);
    } else if (type_ == UIButtonTypeRoundedRect) {
        drawRoundedRectFrame(b);
    }

    auto image = currentImage();
    std::string title = currentTitle();
    TextStyle style;
    style.family = font_->familyName();
    style.size = font_->pointSize();
    style.bold = font_->isBold();
    style.color = currentTitleColor()->CGColor();
    // Disabled takes precedence over highlighted. The pressed dimming is for custom buttons
    // without an image, and a title colour set for the exact state switches it off.
    if (disabled)
        style.color.a *= 0.45;
    else if (highlighted && !image && type_ == UIButtonTypeCustom && !titleColorForState(word))
        style.color.a *= 0.55;
    style.alignment = TextAlignment::Center;

    CGSize imageSize = CGSizeZero;
    if (image) {
        imageSize = image->size();
        // Shrink (never grow) to fit, keeping the proportions.
        float k = std::min({1.0f, imageSize.width > 0 ? b.size.width / imageSize.width : 1.0f,
                            imageSize.height > 0 ? b.size.height / imageSize.height : 1.0f});
        // A 40 by 20 image in a 20 by 20 button gives k = min(1, 0.5, 1) = 0.5 and is drawn at 20
        // by 10. A zero side counts as 1, which avoids dividing by zero.
        imageSize = CGSizeMake(imageSize.width * k, imageSize.height * k);
    }
    CGSize titleSize = title.empty() ? CGSizeZero : TextRenderer::sizeOfText(title, style);
    const float gap = (image && !title.empty()) ? 6.0f : 0.0f;
    // The title gets what the image and gap leave. In a button 100 wide, with an image of 30, a
    // gap of 6 and a title of 80, it is held to 64; the total is then 100 and the group starts at
    // the left edge.
    float titleWidth = std::min(titleSize.width, std::max(0.0f, b.size.width - imageSize.width - gap));
    float total = imageSize.width + gap + titleWidth;
    float x = CGRectGetMidX(b) - total / 2.0f;
    if (image) {
        bool own = imageForState(word) != nullptr;
        CGRect r = CGRectMake(x, CGRectGetMidY(b) - imageSize.height / 2.0f, imageSize.width, imageSize.height);
        drawImageAdjusted(*image, r, highlighted && !own && adjustsImageWhenHighlighted_,
                          disabled && !own && adjustsImageWhenDisabled_);
        x += imageSize.width + gap;
    }
    if (!title.empty()) {
        if (!image)
            TextRenderer::drawTextInRect(c, title, b, style);
        else {
            // x already places the group, so the text starts right after the gap; centring it
            // again in its box could shift it.
            style.alignment = TextAlignment::Left;
            TextRenderer::drawTextInRect(c, title, CGRectMake(x, b.origin.y, titleWidth, b.size.height), style);
        }
    }
}
