#include "platform/graphics/TextRenderer.h"

#include "platform/graphics/CGContext.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>

namespace {

struct LayoutDeleter {
    void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// Pango warns on stderr and drops text it cannot read; mend it into replacement characters.
std::string validUtf8(const std::string& text)
{
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(fixed);
    g_free(fixed);
    return result;
}

LayoutPtr makeLayout(cairo_t* cr, const std::string& text, const TextStyle& style, float width, float height)
{
    LayoutPtr layout(pango_cairo_create_layout(cr));
    // Metrics must not snap to the device grid: the same text has to measure the same at
    // every screen scale.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options);
    cairo_font_options_destroy(options);
    pango_layout_context_changed(layout.get());

    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, style.family.c_str());
    pango_font_description_set_absolute_size(font, std::fmax(1.0, style.size) * PANGO_SCALE);
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_SEMIBOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);

    std::string valid = validUtf8(text);
    pango_layout_set_text(layout.get(), valid.c_str(), -1);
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
    return layout;
}

cairo_t* measuringContext()
{
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    static cairo_t* cr = cairo_create(surface);
    return cr;
}

} // namespace

void TextRenderer::drawTextInRect(CGContext* c, const std::string& text, CGRect rect, const TextStyle& style)
{
    if (!c || text.empty() || rect.size.width <= 0 || rect.size.height <= 0)
        return;
    cairo_t* cr = c->cairo();
    LayoutPtr layout = makeLayout(cr, text, style, rect.size.width, rect.size.height);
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
    LayoutPtr layout = makeLayout(measuringContext(), text, style, maxWidth, 0);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return CGSizeMake(std::ceil(float(logical.width) / PANGO_SCALE), std::ceil(float(logical.height) / PANGO_SCALE));
}
