#pragma once

#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGGeometry.h"

#include <string>

class CGContext;
class CGFont;
struct _PangoLayout;
struct _cairo;

// Lines drawn with text, any combination.
enum TextDecoration : unsigned {
    TextDecorationNone = 0,
    TextDecorationUnderline = 1,
    TextDecorationOverline = 2,
    TextDecorationLineThrough = 4,
};

enum class TextAlignment { Left, Center, Right };
enum class TextVerticalAlignment { Top, Center, Bottom };

struct TextStyle {
    // A Pango family list: the first one installed wins.
    std::string family = "Inter, Cantarell, DejaVu Sans, Sans";
    float size = 17; // points
    bool bold = false;
    CGColor color{1, 1, 1, 1};
    TextAlignment alignment = TextAlignment::Left;
    TextVerticalAlignment verticalAlignment = TextVerticalAlignment::Center;
    int numberOfLines = 1; // 0: as many as the rectangle holds; text beyond ends in an ellipsis
};

// Text through Pango: font fallback, shaping, wrapping at word boundaries, ellipsis at the
// end of the last line that fits.
class TextRenderer {
public:
    // Draws `text` (UTF-8; invalid bytes are shown as replacement characters) inside `rect`.
    static void drawTextInRect(CGContext* c, const std::string& text, CGRect rect, const TextStyle& style);
    // The size the text takes when laid out no wider than maxWidth (0: unbounded).
    static CGSize sizeOfText(const std::string& text, const TextStyle& style, float maxWidth = 0);
    // One line of text, not wrapped or clipped, its baseline starting at `baseline`; measure
    // it with the font's widthOfText and metrics.
    static void drawTextAtBaseline(CGContext* c, const std::string& text, CGPoint baseline, const CGFont& font,
                                   CGColor color, unsigned decorations = TextDecorationNone);

private:
    static _PangoLayout* makeLayout(_cairo* cr, const std::string& text, const TextStyle& style, float width,
                                    float height);
};
