#pragma once

#include "platform/ui/UIControl.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

class UIImage;
class UIColor;
class UIFont;

enum UIButtonType {
    UIButtonTypeCustom = 0,
    UIButtonTypeRoundedRect = 1,
    UIButtonTypeDetailDisclosure = 2,
    UIButtonTypeInfoLight = 3,
    UIButtonTypeInfoDark = 4,
    UIButtonTypeContactAdd = 5,
};

// A push button with an image, a background image, a title and a title colour per state
// word. What it shows is chosen from state() every time it draws, so a subclass that ORs
// bits into state() gets the images registered for those words.
class UIButton : public UIControl {
public:
    explicit UIButton(UIButtonType type = UIButtonTypeCustom, CGRect frame = CGRectZero);
    // Reads "buttonType", "image" (normal state), "images" ({state word or name: file}),
    // "backgroundImage", "backgroundImages", "title", "titles", "titleColor",
    // "titleColors", "fontSize", "bold", "adjustsImageWhenHighlighted".
    explicit UIButton(const LayoutElement& coder);

    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);

    UIButtonType buttonType() const { return type_; }

    // Per state word. Setting null removes the entry.
    void setImageForState(std::shared_ptr<UIImage> image, std::uint32_t state);
    void setTitleForState(const std::string& title, std::uint32_t state);
    // Exactly what was registered for that word (no fallback); null / empty when nothing.
    std::shared_ptr<UIImage> imageForState(std::uint32_t state) const;
    std::shared_ptr<UIImage> backgroundImageForState(std::uint32_t state) const;
    std::string titleForState(std::uint32_t state) const;
    std::shared_ptr<UIColor> titleColorForState(std::uint32_t state) const;

    // What is shown now: the entry for exactly state(), else the normal (0) entry.
    std::shared_ptr<UIImage> currentImage() const;
    std::shared_ptr<UIImage> currentBackgroundImage() const;
    std::string currentTitle() const;
    std::shared_ptr<UIColor> currentTitleColor() const;

    const std::shared_ptr<UIFont>& font() const { return font_; }
    void setFont(std::shared_ptr<UIFont> font);
    // When on (the default), a highlighted button with no image of its own for that word
    // draws its normal image darkened.
    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }

    void drawRect(CGRect rect) override;
    // The info types answer touches a little outside their small frame too.
    bool pointInsideWithEvent(CGPoint point, UIEvent* event) const override;

private:
    template <class T> static T lookup(const std::map<std::uint32_t, T>& table, std::uint32_t state);
    void drawInfoSymbol(CGRect rect);
    void drawRoundedRectFrame(CGRect rect);

    UIButtonType type_;
    std::map<std::uint32_t, std::shared_ptr<UIImage>> images_;
    std::map<std::uint32_t, std::shared_ptr<UIImage>> backgroundImages_;
    std::map<std::uint32_t, std::string> titles_;
    std::map<std::uint32_t, std::shared_ptr<UIColor>> titleColors_;
    std::shared_ptr<UIFont> font_;
    bool adjustsImageWhenHighlighted_ = true;
    bool adjustsImageWhenDisabled_ = true;
};
