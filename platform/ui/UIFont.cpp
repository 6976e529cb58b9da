#include "platform/ui/UIFont.h"

UIFont::UIFont(std::string family, float pointSize, bool bold)
    : family_(std::move(family)), size_(pointSize), bold_(bold)
{
}

const std::string& UIFont::systemFamily()
{
    static const std::string family = "Inter, Cantarell, DejaVu Sans, Sans";
    return family;
}

std::shared_ptr<UIFont> UIFont::systemFontOfSize(float pointSize)
{
    return std::make_shared<UIFont>(systemFamily(), pointSize, false);
}

std::shared_ptr<UIFont> UIFont::boldSystemFontOfSize(float pointSize)
{
    return std::make_shared<UIFont>(systemFamily(), pointSize, true);
}

std::shared_ptr<UIFont> UIFont::fontWithNameSize(const std::string& family, float pointSize)
{
    // Fallbacks keep text readable when the named family is not installed.
    return std::make_shared<UIFont>(family + ", " + systemFamily(), pointSize, false);
}
