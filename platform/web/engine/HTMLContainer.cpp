/*
 * Answers litehtml's callbacks for fonts, painting, images, links and media facts with the
 * platform's graphics calls. Fonts go out as numeric handles, which measuring and drawing look up
 * in fonts_. load_image() records a wanted address and tells onImageNeeded; setImage() later fills
 * the same images_ entry, which sizing and drawing read through image(). Addresses resolve against
 * baseURL_, which set_base_url() can change. set_clip() and del_clip() work as a stack and must
 * stay paired.
 */
#include "platform/web/engine/HTMLContainer.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/TextRenderer.h"

#include <algorithm>
#include <cmath>

const char* const HTMLContainer::kDefaultFontFamily = "Inter, Cantarell, DejaVu Sans, sans-serif";

namespace {

// litehtml carries the context as an opaque integer, so whoever starts a draw must pass a
// CGContext* as its hdc.
CGContext* ctx(litehtml::uint_ptr hdc) { return reinterpret_cast<CGContext*>(hdc); }

// litehtml's channels run from 0 to 255, CGColor's from 0 to 1: 51 becomes 0.2.
CGColor color(const litehtml::web_color& c)
{
    return CGColor{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
}

CGRect rect(const litehtml::position& p) { return CGRectMake(float(p.x), float(p.y), float(p.width), float(p.height)); }

CGCornerRadii radii(const litehtml::border_radiuses& r)
{
    return CGCornerRadii{{float(r.top_left_x), float(r.top_left_y)},
                         {float(r.top_right_x), float(r.top_right_y)},
                         {float(r.bottom_right_x), float(r.bottom_right_y)},
                         {float(r.bottom_left_x), float(r.bottom_left_y)}};
}

// One non-zero radius, on either axis of one corner, is enough to need the rounded path.
bool rounded(const litehtml::border_radiuses& r)
{
    return r.top_left_x || r.top_left_y || r.top_right_x || r.top_right_y || r.bottom_right_x || r.bottom_right_y ||
           r.bottom_left_x || r.bottom_left_y;
}

// Only adds to the current path; the caller then clips to it.
void addBox(CGContext* c, const litehtml::position& p, const litehtml::border_radiuses& r)
{
    if (rounded(r))
        CGContextAddRoundedRectWithRadii(c, rect(p), radii(r));
    else
        CGContextAddRect(c, rect(p));
}

bool sameColor(const litehtml::web_color& a, const litehtml::web_color& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// A side needs width, a drawn style and some opacity to count; draw_borders() treats the others as
// zero wide.
bool visible(const litehtml::border& b)
{
    return b.width > 0 && b.style != litehtml::border_style_none && b.style != litehtml::border_style_hidden &&
           b.color.alpha > 0;
}

// Family names as a style sheet writes them, quotes and all, into Pango's comma list.
std::string familyList(const std::string& css)
{
    // Only the quotes go, the commas stay: "Open Sans", serif becomes Open Sans, serif. A list
    // left empty falls back to the default families.
    std::string out;
    for (char c : css)
        if (c != '"' && c != '\'')
            out += c;
    return out.empty() ? HTMLContainer::kDefaultFontFamily : out;
}

std::string romanNumeral(int n, bool upper)
{
    static const std::pair<int, const char*> table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"},
                                                        {90, "xc"},  {50, "l"},   {40, "xl"}, {10, "x"},   {9, "ix"},
                                                        {5, "v"},    {4, "iv"},   {1, "i"}};
    std::string s;
    // Roman numerals cover 1 to 3999 here; other numbers are written in decimal.
    if (n <= 0 || n >= 4000)
        return std::to_string(n);
    // Takes the largest value that fits each time, so the table must stay in descending order:
    // 1994 takes m, cm, xc and iv, giving mcmxciv.
    for (auto [v, t] : table)
        while (n >= v) {
            s += t;
            n -= v;
        }
    if (upper)
        for (auto& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string alphaNumeral(int n, bool upper)
{
    // Letters start at 1, so zero and negative numbers stay decimal.
    if (n <= 0)
        return std::to_string(n);
    std::string s;
    while (n > 0) {
        // There is no zero digit, hence the decrement before each division. For 28: 27 gives b and
        // leaves 1, then 0 gives a, so the result is ab; each letter goes in front because the
        // last one is found first.
        --n;
        s.insert(s.begin(), static_cast<char>((upper ? 'A' : 'a') + n % 26));
        n /= 26;
    }
    return s;
}

} // namespace

HTMLContainer::HTMLContainer(std::shared_ptr<NSURL> baseURL) : baseURL_(std::move(baseURL)) {}

// Stores the size for get_client_rect() and get_media_features() to report; it does not lay
// anything out again by itself.
void HTMLContainer::setViewportSize(int width, int height)
{
    viewportWidth_ = width;
    viewportHeight_ = height;
}

const HTMLContainer::Font* HTMLContainer::font(litehtml::uint_ptr handle) const
{
    // A handle is the font's index plus one, which leaves 0 to mean no font. A deleted font's slot
    // gives null too, so callers check the result.
    if (handle == 0 || handle > fonts_.size())
        return nullptr;
    return fonts_[handle - 1].get();
}

litehtml::uint_ptr HTMLContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                              litehtml::font_style italic, unsigned int decoration,
                                              litehtml::font_metrics* fm)
{
    // Sizes outside what any page means are brought into a range Pango handles well.
    const float points = float(std::clamp(size, 1, 512));
    auto f = std::make_unique<Font>(Font{CGFont(familyList(faceName ? faceName : ""), points,
                                                std::clamp(weight, 100, 900), italic == litehtml::fontStyleItalic),
                                         decoration});
    // When stopped() is true nothing is measured and fm keeps what it held, but the font still
    // gets a handle.
    if (fm && !stopped()) {
        const auto& m = f->font.metrics();
        fm->ascent = int(std::lround(m.ascent));
        fm->descent = int(std::lround(m.descent));
        fm->height = int(std::lround(m.lineHeight));
        fm->x_height = int(std::lround(m.xHeight));
        // Decorated text needs its spaces drawn as well, or an underline would break between
        // words.
        fm->draw_spaces = decoration != 0;
    }
    fonts_.push_back(std::move(f));
    // The size after the push is the new handle: the first font gets 1.
    return fonts_.size();
}

void HTMLContainer::delete_font(litehtml::uint_ptr hFont)
{
    // The slot is emptied rather than erased, since erasing would shift the handles of the fonts
    // after it.
    if (hFont > 0 && hFont <= fonts_.size())
        fonts_[hFont - 1].reset();
}

int HTMLContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont)
{
    const Font* f = font(hFont);
    // Widths are rounded to whole units, as the callback returns an int; an unknown font, null
    // text or stopped() gives 0.
    return f && text && !stopped() ? int(std::lround(f->font.widthOfText(text))) : 0;
}

void HTMLContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                              litehtml::web_color c, const litehtml::position& pos)
{
    const Font* f = font(hFont);
    if (!f || !text || !*text)
        return;
    unsigned decorations = TextDecorationNone;
    if (f->decorations & litehtml::font_decoration_underline)
        decorations |= TextDecorationUnderline;
    if (f->decorations & litehtml::font_decoration_linethrough)
        decorations |= TextDecorationLineThrough;
    if (f->decorations & litehtml::font_decoration_overline)
        decorations |= TextDecorationOverline;
    // pos is the text's box, with y growing downwards: a bottom of 40 and a descent of 4 put the
    // baseline at 36.
    const float baseline = float(pos.bottom()) - f->font.metrics().descent;
    TextRenderer::drawTextAtBaseline(ctx(hdc), text, CGPointMake(float(pos.x), baseline), f->font, color(c),
                                     decorations);
}

// 96 pixels to 72 points: 12 becomes 16, and 10 becomes 13.33, rounded to 13.
int HTMLContainer::pt_to_px(int pt) const { return int(std::lround(pt * 96.0 / 72.0)); }

int HTMLContainer::get_default_font_size() const { return kDefaultFontSize; }

const litehtml::tchar_t* HTMLContainer::get_default_font_name() const { return kDefaultFontFamily; }

void HTMLContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker)
{
    CGContext* c = ctx(hdc);
    if (!marker.image.empty()) {
        // An image that has not arrived, or whose address does not resolve, falls through to the
        // marker type below.
        if (const CGImage* img = image(marker.image.c_str(), marker.baseurl)) {
            CGContextDrawImage(c, rect(marker.pos), *img);
            return;
        }
    }
    const CGRect r = rect(marker.pos);
    // Both colours are set because the circle is stroked while the disc and the square are filled.
    CGContextSetFillColorWithColor(c, color(marker.color));
    CGContextSetStrokeColorWithColor(c, color(marker.color));
    switch (marker.marker_type) {
    case litehtml::list_style_type_none:
        return;
    case litehtml::list_style_type_circle:
        CGContextSetLineWidth(c, 1);
        // A stroke straddles its path, so moving in by half its width of 1 keeps the ring inside
        // r.
        CGContextStrokeEllipseInRect(
            c, CGRectMake(r.origin.x + 0.5f, r.origin.y + 0.5f, r.size.width - 1, r.size.height - 1));
        return;
    case litehtml::list_style_type_disc:
        CGContextFillEllipseInRect(c, r);
        return;
    case litehtml::list_style_type_square:
        CGContextFillRect(c, r);
        return;
    default:
        break;
    }
    // Numbered kinds: the number and a full stop, ending just before the item's text.
    std::string text;
    switch (marker.marker_type) {
    case litehtml::list_style_type_lower_roman:
        text = romanNumeral(marker.index, false);
        break;
    case litehtml::list_style_type_upper_roman:
        text = romanNumeral(marker.index, true);
        break;
    case litehtml::list_style_type_lower_alpha:
    case litehtml::list_style_type_lower_latin:
        text = alphaNumeral(marker.index, false);
        break;
    case litehtml::list_style_type_upper_alpha:
    case litehtml::list_style_type_upper_latin:
        text = alphaNumeral(marker.index, true);
        break;
    case litehtml::list_style_type_decimal_leading_zero:
        // Only 0 to 9 get the extra zero: 7 gives 07, while 12 and -3 stay as they are.
        text = (marker.index >= 0 && marker.index < 10 ? "0" : "") + std::to_string(marker.index);
        break;
    // Decimal lists, and kinds without a case of their own, show plain digits.
    default:
        text = std::to_string(marker.index);
        break;
    }
    text += ".";
    const Font* f = font(marker.font);
    if (!f)
        return;
    const float width = f->font.widthOfText(text);
    // The text is aligned to the box's right edge, so 9. and 10. end at the same x and longer
    // numbers grow to the left.
    const float right = r.origin.x + r.size.width;
    const auto& m = f->font.metrics();
    // Centres the font's ascent and descent on the box: top 0, height 20, ascent 12 and descent 4
    // give 10 + 4 = 14, so the text spans 2 to 18.
    const float baseline = r.origin.y + r.size.height / 2 + (m.ascent - m.descent) / 2;
    TextRenderer::drawTextAtBaseline(c, text, CGPointMake(right - width, baseline), f->font, color(marker.color));
}

std::shared_ptr<NSURL> HTMLContainer::resolve(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl) const
{
    if (!src || !*src)
        return nullptr;
    std::shared_ptr<NSURL> base = baseURL_;
    // baseurl may itself be relative, so it is resolved against the page's base first; if that
    // fails, the page's base is used alone. With no page base it is ignored, and src must be
    // absolute.
    if (baseurl && *baseurl && base)
        if (auto b = NSURL::URLWithStringRelativeToURL(baseurl, *base))
            base = b;
    if (base)
        return NSURL::URLWithStringRelativeToURL(src, *base);
    return NSURL::URLWithString(src);
}

// Null means not asked for, still awaited or answered with no image; callers treat these alike.
// The pointer is borrowed from images_, so do not keep it across a setImage() for the same
// address.
const CGImage* HTMLContainer::image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl) const
{
    auto url = resolve(src, baseurl);
    if (!url)
        return nullptr;
    auto found = images_.find(url->absoluteStringWithoutFragment());
    return found == images_.end() ? nullptr : found->second.get();
}

void HTMLContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool)
{
    auto url = resolve(src, baseurl);
    if (!url)
        return;
    // The key leaves out the fragment, as image() does when it looks up, so addresses that differ
    // only there share one entry.
    const std::string key = url->absoluteStringWithoutFragment();
    if (images_.count(key))
        return;
    // The null entry marks the address as asked for, so an image used many times is requested
    // once. It must be stored before the callback: one that called setImage() straight away would
    // otherwise have its image overwritten.
    images_[key] = nullptr;
    if (onImageNeeded)
        onImageNeeded(url);
}

void HTMLContainer::setImage(const std::string& absoluteURL, std::shared_ptr<CGImage> image)
{
    // absoluteURL must be the key load_image() used, the resolved address without its fragment, or
    // image() will not find the entry.
    images_[absoluteURL] = std::move(image);
    // Kept apart from images_, where null cannot tell an awaited image from one answered with
    // null. Either kind of answer ends the wait counted by pendingImageCount().
    answered_[absoluteURL] = true;
}

std::size_t HTMLContainer::pendingImageCount() const
{
    std::size_t n = 0;
    for (const auto& [url, img] : images_)
        if (!answered_.count(url))
            ++n;
    return n;
}

void HTMLContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz)
{
    if (const CGImage* img = image(src, baseurl)) {
        sz.width = img->width();
        sz.height = img->height();
    } else {
        // An image not yet here measures 0 by 0, so one without a size from the page's styles
        // takes up its room only in a layout made after it arrives.
        sz.width = 0;
        sz.height = 0;
    }
}

void HTMLContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg)
{
    CGContext* c = ctx(hdc);
    CGContextSaveGState(c);
    // The two clips intersect: the border box gives the rounded corners, and clip_box limits the
    // area painted.
    addBox(c, bg.border_box, bg.border_radius);
    CGContextClip(c);
    CGContextClipToRect(c, rect(bg.clip_box));
    // The colour goes first, so that it lies under the image and shows through its transparent
    // parts.
    if (bg.color.alpha > 0) {
        CGContextSetFillColorWithColor(c, color(bg.color));
        CGContextFillRect(c, rect(bg.clip_box));
    }
    if (!bg.image.empty()) {
        const CGImage* img = image(bg.image.c_str(), bg.baseurl.c_str());
        const int w = bg.image_size.width, h = bg.image_size.height;
        // Both sizes must be above zero, because stepping back by 0 below would never reach the
        // clip's edge.
        if (img && w > 0 && h > 0) {
            const auto& clip = bg.clip_box;
            int x0 = bg.position_x, y0 = bg.position_y;
            const bool rx =
                bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
            const bool ry =
                bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
            // Steps back by whole tiles, which keeps the pattern aligned with its given position:
            // with x0 30, clip.x 0 and w 20 it goes to 10, then -10, and that tile covers the
            // edge.
            if (rx)
                while (x0 > clip.x)
                    x0 -= w;
            if (ry)
                while (y0 > clip.y)
                    y0 -= h;
            // A tiny tile over a large page would be many thousands of draws: at most a few.
            int drawn = 0;
            for (int y = y0; y < clip.bottom() && drawn < 4096; y += h) {
                for (int x = x0; x < clip.right() && drawn < 4096; x += w) {
                    CGContextDrawImage(c, CGRectMake(float(x), float(y), float(w), float(h)), *img);
                    ++drawn;
                    // An axis that does not repeat gets a single tile.
                    if (!rx)
                        break;
                }
                if (!ry)
                    break;
            }
        }
    }
    // Drops both clips and the fill colour, so nothing carries over to the next element.
    CGContextRestoreGState(c);
}

void HTMLContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool)
{
    CGContext* c = ctx(hdc);
    const bool all = visible(b.left) && visible(b.top) && visible(b.right) && visible(b.bottom);
    // A single ring has one thickness and one colour, so it needs four visible sides that agree in
    // both.
    const bool same = all && b.left.width == b.top.width && b.top.width == b.right.width &&
                      b.right.width == b.bottom.width && sameColor(b.left.color, b.top.color) &&
                      sameColor(b.top.color, b.right.color) && sameColor(b.right.color, b.bottom.color);
    if (same && rounded(b.radius)) {
        // One ring between the outer rounded box and the inner one.
        const float w = float(b.left.width);
        CGContextSaveGState(c);
        CGContextAddRoundedRectWithRadii(c, rect(p), radii(b.radius));
        CGCornerRadii inner = radii(b.radius);
        // An inner radius is the outer one less the border's width, which keeps the ring even
        // round the corner: 10 with a border of 3 gives 7. A radius smaller than the width becomes
        // 0, a square inner corner.
        for (CGSize* s : {&inner.topLeft, &inner.topRight, &inner.bottomRight, &inner.bottomLeft}) {
            s->width = std::max(0.f, s->width - w);
            s->height = std::max(0.f, s->height - w);
        }
        CGContextAddRoundedRectWithRadii(
            c, CGRectMake(p.x + w, p.y + w, std::max(0.f, p.width - 2 * w), std::max(0.f, p.height - 2 * w)), inner);
        CGContextSetFillColorWithColor(c, color(b.left.color));
        // The even-odd rule leaves the middle empty, since points there lie inside both outlines.
        CGContextEOFillPath(c);
        CGContextRestoreGState(c);
        return;
    }
    // Each side a trapezoid, mitred at the corners where two sides meet.
    const float x0 = float(p.x), y0 = float(p.y), x1 = float(p.right()), y1 = float(p.bottom());
    // An invisible side counts as 0 wide, so its neighbours end square at the box's edge instead
    // of being mitred.
    const float l = visible(b.left) ? float(b.left.width) : 0, t = visible(b.top) ? float(b.top.width) : 0;
    const float r = visible(b.right) ? float(b.right.width) : 0, bo = visible(b.bottom) ? float(b.bottom.width) : 0;
    // Each side is a path of its own because the colours may differ; points are joined in the
    // order given.
    auto side = [c](const litehtml::border& border, std::initializer_list<CGPoint> pts) {
        if (!visible(border))
            return;
        CGContextBeginPath(c);
        bool first = true;
        for (auto pt : pts) {
            if (first)
                CGContextMoveToPoint(c, pt.x, pt.y);
            else
                CGContextAddLineToPoint(c, pt.x, pt.y);
            first = false;
        }
        CGContextClosePath(c);
        CGContextSetFillColorWithColor(c, color(border.color));
        CGContextFillPath(c);
    };
    // The outer edge comes first, then the inner one backwards: for a box from 0,0 that is 100
    // wide, with t 4 and l and r 2, the top runs (0,0), (100,0), (98,4), (2,4).
    side(b.top, {{x0, y0}, {x1, y0}, {x1 - r, y0 + t}, {x0 + l, y0 + t}});
    side(b.bottom, {{x0, y1}, {x1, y1}, {x1 - r, y1 - bo}, {x0 + l, y1 - bo}});
    side(b.left, {{x0, y0}, {x0 + l, y0 + t}, {x0 + l, y1 - bo}, {x0, y1}});
    side(b.right, {{x1, y0}, {x1 - r, y0 + t}, {x1 - r, y1 - bo}, {x1, y1}});
}

void HTMLContainer::set_caption(const litehtml::tchar_t* caption) { caption_ = caption ? caption : ""; }

void HTMLContainer::set_base_url(const litehtml::tchar_t* base_url)
{
    if (!base_url || !*base_url || !baseURL_)
        return;
    // The new base may be relative to the old one; if it does not resolve, the old base stays.
    // Later image lookups use the result.
    if (auto url = NSURL::URLWithStringRelativeToURL(base_url, *baseURL_))
        baseURL_ = url;
}

void HTMLContainer::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) {}

void HTMLContainer::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&)
{
    // The address is passed on as litehtml gives it, not resolved here, so a handler must expect
    // relative ones.
    if (url && onLinkClicked)
        onLinkClicked(url);
}

void HTMLContainer::set_cursor(const litehtml::tchar_t*) {}

void HTMLContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt)
{
    // ASCII letters only: other scripts are left as written rather than cased wrongly.
    switch (tt) {
    case litehtml::text_transform_uppercase:
        for (auto& ch : text)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        break;
    case litehtml::text_transform_lowercase:
        for (auto& ch : text)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        break;
    // Only the first character is raised and the rest keeps its case: hELLO becomes HELLO.
    case litehtml::text_transform_capitalize:
        if (!text.empty())
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        break;
    default:
        break;
    }
}

void HTMLContainer::import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&)
{
    // Style sheets of other files are not fetched: a page brings its styles inline.
}

void HTMLContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses& r, bool, bool)
{
    // With no context in drawing_ nothing is saved or pushed, which is why del_clip() has to
    // accept an empty stack.
    if (!drawing_)
        return;
    // The state is saved before clipping, as restoring it is how del_clip() undoes the clip;
    // nested clips narrow one another.
    CGContextSaveGState(drawing_);
    addBox(drawing_, pos, r);
    CGContextClip(drawing_);
    clips_.push_back(drawing_);
}

void HTMLContainer::del_clip()
{
    if (clips_.empty())
        return;
    // Restores the context that was saved, taken from the stack and not from drawing_, latest clip
    // first.
    CGContextRestoreGState(clips_.back());
    clips_.pop_back();
}

void HTMLContainer::get_client_rect(litehtml::position& client) const
{
    client = litehtml::position(0, 0, viewportWidth_, viewportHeight_);
}

std::shared_ptr<litehtml::element> HTMLContainer::create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                                 const std::shared_ptr<litehtml::document>&)
{
    // Null tells litehtml to build its own element for the tag.
    return nullptr;
}

void HTMLContainer::get_media_features(litehtml::media_features& media) const
{
    media.type = litehtml::media_type_screen;
    media.width = viewportWidth_;
    media.height = viewportHeight_;
    // The device size is fixed while width and height follow the viewport, so a query for
    // max-device-width 400px matches even in a wider view.
    media.device_width = 320;
    media.device_height = 480;
    // Eight bits per colour channel, with monochrome 0, makes queries for a colour screen match.
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

void HTMLContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const
{
    language = "en";
    culture = "";
}
