/*
 * Builds font requests for the system family, either from a size and weight or from a layout
 * element's properties laid over the caller's defaults.
 */
#include "platform/ui/UIFont.h"

#include "platform/ui/LayoutElement.h"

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

std::shared_ptr<UIFont> UIFont::systemFontFromLayout(const LayoutElement& e, float defaultSize, bool defaultBold)
{
    float size = defaultSize;
    bool bold = defaultBold;
    if (auto v = e.number("fontSize")) {
        // Zero is refused while exactly 200 passes. Only a size given in the layout is checked;
        // defaultSize is used as it comes.
        if (*v <= 0 || *v > 200)
            e.fail("fontSize must lie in 0..200");
        size = float(*v);
    }
    if (auto v = e.boolean("bold"))
        bold = *v;
    return bold ? boldSystemFontOfSize(size) : systemFontOfSize(size);
}
