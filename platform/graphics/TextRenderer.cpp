#include "platform/graphics/TextRenderer.h"

#include "platform/graphics/CGCairoAccess.h"
#include "platform/graphics/CGFont.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>

namespace {

struct LayoutDeleter {
    void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

} // namespace

_PangoLayout* TextRenderer::makeLayout(cairo_t* cr, const std::string& text, const TextStyle& style, float width,
                                       float height)
{
    CGFont font(style.family, style.size, style.bold ? PANGO_WEIGHT_SEMIBOLD : PANGO_WEIGHT_NORMAL);
    LayoutPtr layout(font.layoutFor(cr, text, 0));
    pango_layout_set_alignment(layout.get(), style.alignment == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                                             : style.alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                                       : PANGO_ALIGN_LEFT);
    if (width > 0) {
        pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        // Pango's default height means "one line" once ellipsizing is on; text without a
        // line limit or a height to fill is measured whole.
        if (style.numberOfLines > 0) {
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
            pango_layout_set_height(layout.get(), -style.numberOfLines);
        } else if (height > 0) {
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
            pango_layout_set_height(layout.get(), static_cast<int>(height * PANGO_SCALE));
        }
    }
    return layout.release();
}

void TextRenderer::drawTextInRect(CGContext* c, const std::string& text, CGRect rect, const TextStyle& style)
{
    if (!c || text.empty() || rect.size.width <= 0 || rect.size.height <= 0)
        return;
    cairo_t* cr = CGCairoAccess::cairo(c);
    LayoutPtr layout(makeLayout(cr, text, style, rect.size.width, rect.size.height));
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    double textHeight = double(logical.height) / PANGO_SCALE;
    double y = rect.origin.y;
    if (style.verticalAlignment == TextVerticalAlignment::Center)
        y += (rect.size.height - textHeight) / 2.0;
    else if (style.verticalAlignment == TextVerticalAlignment::Bottom)
        y += rect.size.height - textHeight;

    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, style.color.r, style.color.g, style.color.b, style.color.a);
    cairo_move_to(cr, rect.origin.x, y);
    pango_cairo_update_layout(cr, layout.get());
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
    cairo_new_path(cr);
}

CGSize TextRenderer::sizeOfText(const std::string& text, const TextStyle& style, float maxWidth)
{
    if (text.empty())
        return CGSizeZero;
    LayoutPtr layout(makeLayout(CGCairoAccess::measuringContext(), text, style, maxWidth, 0));
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return CGSizeMake(std::ceil(float(logical.width) / PANGO_SCALE), std::ceil(float(logical.height) / PANGO_SCALE));
}

void TextRenderer::drawTextAtBaseline(CGContext* c, const std::string& text, CGPoint baseline, const CGFont& font,
                                      CGColor color, unsigned decorations)
{
    if (!c || text.empty())
        return;
    cairo_t* cr = CGCairoAccess::cairo(c);
    LayoutPtr layout(font.layoutFor(cr, text, decorations));
    const double above = double(pango_layout_get_baseline(layout.get())) / PANGO_SCALE;
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_move_to(cr, baseline.x, baseline.y - above);
    pango_cairo_update_layout(cr, layout.get());
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
    cairo_new_path(cr);
    cairo_append_path(cr, path);
    cairo_path_destroy(path);
}
