/*
 * Turns a font request into a Pango description and measures text with it. The constructor builds
 * the description once and puts it in a shared block that copies of the font point to. Every
 * measurement goes through layoutFor, which sets up a fresh layout on a given Cairo context; the
 * measuring methods use the thread's own small context and release the layout themselves. Pango
 * answers in units of 1/PANGO_SCALE, so results are divided by that before they are returned.
 */
#include "platform/graphics/CGFont.h"

#include "platform/graphics/CGCairoAccess.h"
#include "platform/graphics/TextRenderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Pango warns on stderr and drops text it cannot read; mend it into replacement characters.
std::string validUtf8(const std::string& text)
{
    // The explicit length makes an embedded NUL count as invalid too, so the returned string has
    // none and can be passed on as a C string.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(fixed);
    g_free(fixed);
    return result;
}

} // namespace

cairo_t* CGCairoAccess::measuringContext()
{
    // One context per thread, made on first use and destroyed when the thread ends; callers borrow
    // it. A single pixel is enough because nothing is painted here. `surface` must stay declared
    // before `cr`, whose initialiser uses it.
    struct Context {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(surface);
        Context() = default;
        Context(const Context&) = delete;
        Context& operator=(const Context&) = delete;
        ~Context()
        {
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    };
    thread_local Context context;
    return context.cr;
}

// Owns `description` and frees it with the last font sharing it, which is why copying is disabled:
// two owners would free it twice.
struct CGFont::Impl {
    std::string family;
    float size;
    int weight;
    bool italic;
    PangoFontDescription* description;
    mutable std::optional<Metrics> metrics;
    ~Impl() { pango_font_description_free(description); }
    Impl(std::string f, float s, int w, bool i, PangoFontDescription* d)
        : family(std::move(f)), size(s), weight(w), italic(i), description(d)
    {
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

CGFont::CGFont(std::string family, float size, int weight, bool italic)
{
    if (!std::isfinite(size))
        size = 0;
    weight = std::clamp(weight, 100, 1000);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, family.c_str());
    // Pango gets at least 1 unit of size, while size() still reports the value stored below: 0.5
    // is laid out as 1 × 1024, and 16 as 16 × 1024.
    pango_font_description_set_absolute_size(font, std::fmax(1.0, size) * PANGO_SCALE);
    pango_font_description_set_weight(font, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(font, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    impl_ = std::make_shared<Impl>(std::move(family), size, weight, italic, font);
}

const std::string& CGFont::family() const { return impl_->family; }
float CGFont::size() const { return impl_->size; }
int CGFont::weight() const { return impl_->weight; }
bool CGFont::italic() const { return impl_->italic; }

void CGFont::startLoadingFonts()
{
    // This thread's font map: Pango hands fontconfig's start-up (reading its configuration and
    // caches, tens of milliseconds) to a thread as the map is made, and waits for it only when
    // a font is first looked up.
    pango_cairo_font_map_get_default();
}

PangoLayout* CGFont::layoutFor(cairo_t* cr, const std::string& text, unsigned decorations) const
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // Metrics must not snap to the device grid: the same text has to measure the same at
    // every screen scale.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    // The layout already existed when its context's options changed, so it has to be told to drop
    // what it derived from the old ones.
    pango_layout_context_changed(layout);
    pango_layout_set_font_description(layout, impl_->description);
    if (decorations) {
        PangoAttrList* attrs = pango_attr_list_new();
        if (decorations & TextDecorationUnderline)
            pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (decorations & TextDecorationOverline)
            pango_attr_list_insert(attrs, pango_attr_overline_new(PANGO_OVERLINE_SINGLE));
        if (decorations & TextDecorationLineThrough)
            pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        // The layout takes its own reference, so ours is released at once. New attributes span the
        // whole text by default, which lets them be set before the text is.
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    std::string valid = validUtf8(text);
    pango_layout_set_text(layout, valid.c_str(), -1);
    return layout;
}

std::size_t CGFont::offsetNearestX(const std::string& text, float x) const
{
    if (text.empty() || x <= 0)
        return 0;
    PangoLayout* layout = layoutFor(CGCairoAccess::measuringContext(), text, 0);
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(layout, int(std::lround(x * PANGO_SCALE)), 0, &index, &trailing);
    g_object_unref(layout);
    // `trailing` counts characters past the one hit: its far half was hit.
    std::size_t offset = std::min(std::size_t(std::max(index, 0)), text.size());
    // Steps over whole characters, skipping UTF-8 continuation bytes (10xxxxxx) so the offset
    // never stops inside one. A hit on the far half of a lone "é" (two bytes) gives index 0,
    // trailing 1, and the offset moves to 2.
    for (; trailing > 0 && offset < text.size(); --trailing)
        do
            ++offset;
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80);
    return offset;
}

const CGFont::Metrics& CGFont::metrics() const
{
    // The cache lives in the shared block, so measuring through one copy serves them all, and the
    // returned reference lasts as long as any of them.
    if (impl_->metrics)
        return *impl_->metrics;
    Metrics m;
    PangoLayout* layout = layoutFor(CGCairoAccess::measuringContext(), "x", 0);
    PangoFontMetrics* fm = pango_context_get_metrics(pango_layout_get_context(layout), impl_->description, nullptr);
    m.ascent = float(pango_font_metrics_get_ascent(fm)) / PANGO_SCALE;
    m.descent = float(pango_font_metrics_get_descent(fm)) / PANGO_SCALE;
    const int height = pango_font_metrics_get_height(fm);
    // A reported height of 0 means the font gives no line spacing, so ascent plus descent stands
    // in.
    m.lineHeight = height > 0 ? float(height) / PANGO_SCALE : m.ascent + m.descent;
    pango_font_metrics_unref(fm);
    PangoRectangle ink;
    pango_layout_get_extents(layout, &ink, nullptr);
    m.xHeight = float(ink.height) / PANGO_SCALE;
    g_object_unref(layout);
    impl_->metrics = m;
    return *impl_->metrics;
}

float CGFont::widthOfText(const std::string& text) const
{
    if (text.empty())
        return 0;
    PangoLayout* layout = layoutFor(CGCairoAccess::measuringContext(), text, 0);
    PangoRectangle logical;
    // The logical rectangle follows the advances, so spaces count; the ink rectangle would cover
    // only the marks drawn.
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return float(logical.width) / PANGO_SCALE;
}
