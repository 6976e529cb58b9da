/*
 * Makes shared colour objects from RGB, white, HSV or text. The HSV path converts to RGB first,
 * the text path ends in the RGB factory or a named colour, and the named colours are fixed calls
 * of the factories. Each call allocates a new object, so compare channels, not pointers. Only
 * saturation and brightness are clamped; other channel values are stored as passed.
 */
#include "platform/ui/UIColor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

UIColor::UIColor(float r, float g, float b, float a) : r_(r), g_(g), b_(b), a_(a) {}

std::shared_ptr<UIColor> UIColor::colorWithRedGreenBlueAlpha(float r, float g, float b, float a)
{
    return std::make_shared<UIColor>(r, g, b, a);
}

std::shared_ptr<UIColor> UIColor::colorWithWhiteAlpha(float white, float alpha)
{
    return std::make_shared<UIColor>(white, white, white, alpha);
}

std::shared_ptr<UIColor> UIColor::colorWithHueSaturationBrightnessAlpha(float hue, float saturation, float brightness,
                                                                        float alpha)
{
    // Subtracting the floor also brings negative hues into the turn: -0.25 becomes 0.75.
    float h = hue - std::floor(hue); // hue is a turn: 1.0 is red again
    float s = std::clamp(saturation, 0.0f, 1.0f);
    float v = std::clamp(brightness, 0.0f, 1.0f);
    float h6 = h * 6.0f;
    // The sector is one sixth of the colour wheel and f the position within it. Hue 0.5 gives h6 =
    // 3, sector 3 and f = 0, so at full saturation and brightness p = 0, q = 1 and the result is
    // cyan (0, 1, 1).
    int sector = static_cast<int>(std::floor(h6));
    float f = h6 - static_cast<float>(sector);
    float p = v * (1.0f - s);
    float q = v * (1.0f - s * f);
    float t = v * (1.0f - s * (1.0f - f));
    float r, g, b;
    // A tiny negative hue can round to h = 1.0 in float, which gives sector 6; the modulo sends it
    // back to red.
    switch (sector % 6) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
    return std::make_shared<UIColor>(r, g, b, alpha);
}

namespace {

int hexDigit(char c)
{
    // Returns -1 for anything but a hex digit, which the caller uses to validate. The unsigned
    // char cast matters because tolower is undefined for negative char values.
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::shared_ptr<UIColor> UIColor::colorWithString(const std::string& text)
{
    static const std::map<std::string, std::shared_ptr<UIColor> (*)()> names = {
        {"black", &UIColor::blackColor},         {"darkgray", &UIColor::darkGrayColor},
        {"lightgray", &UIColor::lightGrayColor}, {"white", &UIColor::whiteColor},
        {"gray", &UIColor::grayColor},           {"red", &UIColor::redColor},
        {"green", &UIColor::greenColor},         {"blue", &UIColor::blueColor},
        {"yellow", &UIColor::yellowColor},       {"orange", &UIColor::orangeColor},
        {"clear", &UIColor::clearColor},
    };
    if (text.empty())
        return nullptr;
    // Names match in any letter case, since the text is lowered to fit the table's lowercase keys.
    if (text[0] != '#') {
        std::string lower;
        for (char c : text)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto it = names.find(lower);
        return it == names.end() ? nullptr : it->second();
    }
    std::string hex = text.substr(1);
    // Every digit is checked before the lambdas below run, as they do not look for -1 themselves.
    for (char c : hex)
        if (hexDigit(c) < 0)
            return nullptr;
    auto byte = [&](size_t i) { return float(hexDigit(hex[i]) * 16 + hexDigit(hex[i + 1])) / 255.0f; };
    switch (hex.size()) {
    case 3: {
        // Times 17 doubles the digit, so "8" means "88" (136) and "f" reaches the full 255.
        auto nib = [&](size_t i) { return float(hexDigit(hex[i]) * 17) / 255.0f; };
        return colorWithRedGreenBlueAlpha(nib(0), nib(1), nib(2), 1);
    }
    case 6:
        return colorWithRedGreenBlueAlpha(byte(0), byte(2), byte(4), 1);
    case 8:
        return colorWithRedGreenBlueAlpha(byte(0), byte(2), byte(4), byte(6));
    default:
        return nullptr;
    }
}

std::shared_ptr<UIColor> UIColor::blackColor() { return colorWithWhiteAlpha(0, 1); }
std::shared_ptr<UIColor> UIColor::darkGrayColor() { return colorWithWhiteAlpha(1.0f / 3.0f, 1); }
std::shared_ptr<UIColor> UIColor::lightGrayColor() { return colorWithWhiteAlpha(2.0f / 3.0f, 1); }
std::shared_ptr<UIColor> UIColor::whiteColor() { return colorWithWhiteAlpha(1, 1); }
std::shared_ptr<UIColor> UIColor::grayColor() { return colorWithWhiteAlpha(0.5f, 1); }
std::shared_ptr<UIColor> UIColor::redColor() { return colorWithRedGreenBlueAlpha(1, 0, 0, 1); }
std::shared_ptr<UIColor> UIColor::greenColor() { return colorWithRedGreenBlueAlpha(0, 1, 0, 1); }
std::shared_ptr<UIColor> UIColor::blueColor() { return colorWithRedGreenBlueAlpha(0, 0, 1, 1); }
std::shared_ptr<UIColor> UIColor::yellowColor() { return colorWithRedGreenBlueAlpha(1, 1, 0, 1); }
std::shared_ptr<UIColor> UIColor::orangeColor() { return colorWithRedGreenBlueAlpha(1, 0.5f, 0, 1); }
std::shared_ptr<UIColor> UIColor::clearColor() { return colorWithWhiteAlpha(0, 0); }
