#include "platform/graphics/TextRenderer.h"

#include "platform/graphics/CGCairoAccess.h"
#include "platform/graphics/CGFont.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct LayoutDeleter {
    void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// What a laid-out text depends on: the words, the font, the box it is fitted to, and the
// context's scale and rotation (glyphs are placed for the device grid). Not its colour or its
// place: those are applied when it is shown.
struct LayoutKey {
    std::string text;
    std::string family;
    float size = 0;
    bool bold = false;
    TextAlignment alignment = TextAlignment::Left;
    int numberOfLines = 0;
    float width = 0;
    float height = 0;
    double xx = 1, yx = 0, xy = 0, yy = 1;
    bool operator==(const LayoutKey&) const = default;
};

// The texts laid out last on this thread, reused while they are drawn again unchanged: a
// screen's labels are drawn far more often than their words or sizes change (each sample that
// moves the tilt view redraws the caption under it). Shaping is most of what drawing a text
// costs. Per thread, as Pango's font maps are.
class LayoutCache {
public:
    PangoLayout* find(const LayoutKey& key)
    {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->first == key) {
                // The most recently used stay at the back, the next to go at the front.
                std::rotate(it, it + 1, entries_.end());
                return entries_.back().second.get();
            }
        return nullptr;
    }
    PangoLayout* insert(LayoutKey key, LayoutPtr layout)
    {
        if (entries_.size() >= kEntries)
            entries_.erase(entries_.begin());
        entries_.emplace_back(std::move(key), std::move(layout));
        return entries_.back().second.get();
    }

private:
    static constexpr std::size_t kEntries = 48;
    std::vector<std::pair<LayoutKey, LayoutPtr>> entries_;
};

LayoutKey keyFor(cairo_t* cr, const std::string& text, const TextStyle& style, float width, float height)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return {text, style.family, style.size, style.bold, style.alignment, style.numberOfLines, width, height,
            m.xx,  m.yx,         m.xy,       m.yy};
}

// A layout of `text` for `cr`, from the cache when the same text was laid out for the same
// box and scale; owned by the cache (valid until the next call on this thread).
PangoLayout* cachedLayout(cairo_t* cr, const std::string& text, const TextStyle& style, float width, float height,
                          _PangoLayout* (*make)(cairo_t*, const std::string&, const TextStyle&, float, float))
{
    thread_local LayoutCache cache;
    LayoutKey key = keyFor(cr, text, style, width, height);
    if (PangoLayout* hit = cache.find(key))
        return hit;
    return cache.insert(std::move(key), LayoutPtr(make(cr, text, style, width, height)));
}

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
    PangoLayout* layout = cachedLayout(cr, text, style, rect.size.width, rect.size.height, &makeLayout);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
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
    // The layout was made for a context of this scale (the cache's key): it is shown as it
    // is, without being brought up to date, which would lay it out again.
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    cairo_new_path(cr);
}

CGSize TextRenderer::sizeOfText(const std::string& text, const TextStyle& style, float maxWidth)
{
    if (text.empty())
        return CGSizeZero;
    PangoLayout* layout = cachedLayout(CGCairoAccess::measuringContext(), text, style, maxWidth, 0, &makeLayout);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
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
