#pragma once

#include "platform/graphics/CGColor.h"

#include <memory>
#include <string>

// An immutable colour. Views hold it by shared_ptr; a null colour means "clear".
class UIColor {
public:
    UIColor(float r, float g, float b, float a);

    static std::shared_ptr<UIColor> colorWithRedGreenBlueAlpha(float r, float g, float b, float a);
    static std::shared_ptr<UIColor> colorWithWhiteAlpha(float white, float alpha);
    // The standard hue-saturation-value model, computed in 32-bit float; hue 1 wraps to 0.
    static std::shared_ptr<UIColor> colorWithHueSaturationBrightnessAlpha(float hue, float saturation, float brightness,
                                                                          float alpha);
    // "#RGB", "#RRGGBB", "#RRGGBBAA" or a name of the list below ("black", "clear", ...);
    // nullptr when the text is none of these.
    static std::shared_ptr<UIColor> colorWithString(const std::string& text);

    static std::shared_ptr<UIColor> blackColor();
    static std::shared_ptr<UIColor> darkGrayColor();
    static std::shared_ptr<UIColor> lightGrayColor();
    static std::shared_ptr<UIColor> whiteColor();
    static std::shared_ptr<UIColor> grayColor();
    static std::shared_ptr<UIColor> redColor();
    static std::shared_ptr<UIColor> greenColor();
    static std::shared_ptr<UIColor> blueColor();
    static std::shared_ptr<UIColor> yellowColor();
    static std::shared_ptr<UIColor> orangeColor();
    static std::shared_ptr<UIColor> clearColor();

    struct CGColor CGColor() const { return {r_, g_, b_, a_}; }
    float red() const { return r_; }
    float green() const { return g_; }
    float blue() const { return b_; }
    float alpha() const { return a_; }

private:
    float r_, g_, b_, a_;
};
