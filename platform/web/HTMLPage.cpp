/*
 * Turns an HTML string into a litehtml document that can be laid out, drawn and searched by point
 * or anchor name. The constructor screens the text twice, first with a cheap tag scan and then
 * with a measured parse, and builds the document only when both pass. A refused page has no
 * document, and the other methods then act as if it were empty. Layout must run at some width
 * before heights, drawing, hit tests or anchor frames mean anything. The container supplies
 * litehtml with viewport, images and drawing, and holds the current graphics context only while a
 * draw runs.
 */
#include "platform/web/HTMLPage.h"

#include "platform/graphics/CGContext.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// What a page looks like before its own styles: the usual block structure, spacing, lists,
// tables and type scale of a browser, in the app's fonts.
const char* const kMasterStyleSheet = R"css(
html { display: block; background-color: #ffffff; color: #1c1c1e; }
head, script, style, title, meta, link, template, noscript, base { display: none; }
body { display: block; margin: 8px; font-size: 16px; line-height: 1.35; }
p, div, section, article, aside, header, footer, nav, main, address, figure, figcaption,
blockquote, details, summary, form, fieldset, center, dl, dd, dt, hgroup, legend { display: block; }
p { margin-top: 0.75em; margin-bottom: 0.75em; }
blockquote { margin: 1em 24px; }
figure { margin: 1em 24px; }
dd { margin-left: 24px; }
dl { margin: 1em 0; }
h1, h2, h3, h4, h5, h6 { display: block; font-weight: bold; }
h1 { font-size: 2em; margin: 0.67em 0; }
h2 { font-size: 1.5em; margin: 0.8em 0 0.5em 0; }
h3 { font-size: 1.17em; margin: 1em 0 0.5em 0; }
h4 { font-size: 1em; margin: 1.2em 0 0.5em 0; }
h5 { font-size: 0.83em; margin: 1.5em 0 0.5em 0; }
h6 { font-size: 0.67em; margin: 1.7em 0 0.5em 0; }
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: 0.83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: 0.83em; }
sup { vertical-align: super; font-size: 0.83em; }
code, kbd, samp, tt, pre { font-family: DejaVu Sans Mono, monospace; font-size: 0.9em; }
pre { display: block; white-space: pre; margin: 1em 0; }
a { color: #0a64d8; text-decoration: underline; cursor: pointer; }
hr { display: block; height: 0; border-top: 1px solid #c6c6c8; margin: 0.75em 0; }
ul, ol, menu, dir { display: block; margin: 0.75em 0; padding-left: 28px; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; }
ul ul ul { list-style-type: square; }
ul ul, ul ol, ol ol, ol ul { margin-top: 0; margin-bottom: 0; }
li { display: list-item; }
img { display: inline-block; }
br { display: block; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
caption { display: table-caption; text-align: center; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 2px 4px; }
th { text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
input, button, select, textarea { display: inline-block; }
center { text-align: center; }
)css";

// One context for every page: the master style sheet is parsed once.
litehtml::context& sharedContext()
{
    // Built on first use and never deleted, so a page destroyed late, even during program exit,
    // still has a live context behind its document.
    static litehtml::context* context = [] {
        auto* c = new litehtml::context();
        c->load_master_stylesheet(kMasterStyleSheet);
        return c;
    }();
    return *context;
}

// Depth-first search in document order: an element is tested before its children, so the first
// match wins when a name occurs twice. Any element matches by `id`, but only an `a` element
// matches by `name`.
litehtml::element::ptr findAnchor(const litehtml::element::ptr& el, const std::string& name, int depth)
{
    // The depth limit bounds the recursion; anything nested deeper is treated as not found.
    if (!el || depth > 512)
        return nullptr;
    if (const char* id = el->get_attr("id"); id && name == id)
        return el;
    if (const char* tag = el->get_tagName(); tag && std::strcmp(tag, "a") == 0)
        if (const char* n = el->get_attr("name"); n && name == n)
            return el;
    const auto count = el->get_children_count();
    for (std::size_t i = 0; i < count; ++i)
        if (auto found = findAnchor(el->get_child(int(i)), name, depth + 1))
            return found;
    return nullptr;
}

// The parser itself takes time with the square of the nesting depth (ten thousand nested
// tags cost it seconds): a scan of the tags, before it runs, turns away what is surely far
// too deep or too large. The count is an upper bound of sorts: end tags close, and the tags
// that close themselves or are closed by the next of their kind are not counted.
bool plausible(const std::string& text)
{
    static const char* const kNotNesting[] = {
        "area",  "base",   "br",       "col",   "embed", "hr",    "img",      "input", "link", "meta",
        "param", "source", "track",    "wbr",   "p",     "li",    "dt",       "dd",    "tr",   "td",
        "th",    "option", "optgroup", "thead", "tbody", "tfoot", "colgroup", "rp",    "rt"};
    int depth = 0, tags = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (text[i] != '<')
            continue;
        // `end + 2` is the comment's closing '>', and the loop's own increment steps past it. With
        // no end marker the rest of the text is comment, so the scan stops with the counts it has.
        if (text.compare(i, 4, "<!--") == 0) {
            const auto end = text.find("-->", i + 4);
            if (end == std::string::npos)
                break;
            i = end + 2;
            continue;
        }
        const bool closing = text[i + 1] == '/';
        std::size_t j = i + (closing ? 2 : 1);
        std::string name;
        // Sixteen characters are enough: the longest name in the table has eight, so a longer name
        // cut short cannot match an entry by mistake.
        while (j < n && std::isalnum(static_cast<unsigned char>(text[j])) && name.size() < 16)
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(text[j++])));
        // A '<' not followed by a letter, as in "a < b" or "<3", opens no tag.
        if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
            continue;
        if (closing) {
            // Stray end tags must not build up credit: "</b></b><div>" ends at depth 1, not -1.
            depth = std::max(0, depth - 1);
            continue;
        }
        // Counted before the exemptions below, so a flood of tags that never nest, such as `br`,
        // is still turned away.
        if (++tags > HTMLPage::kMaxBoxes)
            return false;
        const auto end = text.find('>', j);
        if (end != std::string::npos && end > j && text[end - 1] == '/')
            continue;
        if (std::find_if(std::begin(kNotNesting), std::end(kNotNesting), [&](const char* t) { return name == t; }) !=
            std::end(kNotNesting))
            continue;
        // Four times the real limit is let through because this count is rough, for instance when
        // end tags are left out; withinLimits then applies kMaxDepth to the actual tree.
        if (++depth > 4 * HTMLPage::kMaxDepth)
            return false;
    }
    return true;
}

// Depth and size (elements and words) of the tree the parser builds, counted without recursion; stops
// counting once either limit is passed.
bool withinLimits(const std::string& text)
{
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
    if (!output)
        return false;
    bool ok = true;
    int boxes = 0;
    // An explicit stack of nodes with their depths, the root at 1, so a deep tree cannot exhaust
    // the call stack.
    std::vector<std::pair<const GumboNode*, int>> stack{{output->root, 1}};
    while (!stack.empty() && ok) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
            // The layout makes a box of every word.
            bool inWord = false;
            for (const char* c = node->v.text.text; *c && ok; ++c) {
                const bool space = *c == ' ' || *c == '\n' || *c == '\t' || *c == '\r' || *c == '\f';
                // A word is counted at its first character: "ab  cd" adds two, and text made only
                // of whitespace adds none.
                if (!space && !inWord && ++boxes > HTMLPage::kMaxBoxes)
                    ok = false;
                inWord = !space;
            }
            continue;
        }
        // Only these two node types keep their children in `v.element`; for others, such as
        // comments, reading that union member would be wrong.
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        if (++boxes > HTMLPage::kMaxBoxes || depth > HTMLPage::kMaxDepth)
            ok = false;
        const GumboVector& children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            stack.emplace_back(static_cast<const GumboNode*>(children.data[i]), depth + 1);
    }
    // Exceeding a limit clears `ok` instead of returning, so the parsed tree is released on that
    // path too.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return ok;
}

} // namespace

const char* HTMLPage::masterStyleSheet() { return kMasterStyleSheet; }

HTMLPage::HTMLPage(const std::string& html, std::shared_ptr<NSURL> baseURL,
                   std::function<void(const std::shared_ptr<NSURL>&)> onImageNeeded)
    : container_(std::make_unique<HTMLContainer>(std::move(baseURL)))
{
    container_->onImageNeeded = std::move(onImageNeeded);
    // The parser works on a C string: bytes after a NUL would be lost silently, so a NUL is
    // shown as the replacement character instead.
    std::string text;
    text.reserve(html.size());
    for (char c : html) {
        if (c == '\0')
            text += "\xEF\xBF\xBD";
        else
            text += c;
    }
    // The order matters: withinLimits runs the parser, whose cost plausible exists to bound. On
    // refusal `document_` stays null.
    if (!plausible(text) || !withinLimits(text)) {
        tooComplex_ = true;
        return;
    }
    // The document keeps a plain pointer to the container and calls back into it, so the container
    // must be ready by now and must outlive it.
    document_ = litehtml::document::createFromUTF8(text.c_str(), container_.get(), &sharedContext());
}

// The document goes first because its destructor still calls the container, to release fonts for
// example.
HTMLPage::~HTMLPage() { document_.reset(); }

void HTMLPage::layout(int width, int viewportHeight, bool force)
{
    width = std::max(width, 1);
    // Recorded even when the layout below is skipped: a change of height alone takes effect only
    // with `force` or at the next new width.
    container_->setViewportSize(width, viewportHeight);
    if (!document_ || (!force && width == width_))
        return;
    width_ = width;
    // Media queries are evaluated again before rendering, so that the layout uses the rules
    // matching the new viewport.
    document_->media_changed();
    document_->render(width);
}

int HTMLPage::contentHeight() const { return document_ ? std::max(document_->height(), 0) : 0; }

int HTMLPage::contentWidth() const { return document_ ? std::max(document_->width(), 0) : 0; }

void HTMLPage::draw(CGContext* c, CGRect visible)
{
    if (!document_)
        return;
    // The extra pixel makes up for rounding the origin down: a top of 10.9 with height 100 ends at
    // 110.9, while 10 + 100 would stop short at 110.
    const litehtml::position clip(int(std::floor(visible.origin.x)), int(std::floor(visible.origin.y)),
                                  int(std::ceil(visible.size.width)) + 1, int(std::ceil(visible.size.height)) + 1);
    container_->drawing_ = c;
    CGContextSaveGState(c);
    document_->draw(reinterpret_cast<litehtml::uint_ptr>(c), 0, 0, &clip);
    // A clip litehtml opened and never closed must not outlive the pass.
    while (!container_->clips_.empty())
        container_->del_clip();
    CGContextRestoreGState(c);
    container_->drawing_ = nullptr;
}

std::string HTMLPage::linkAt(CGPoint point) const
{
    if (!document_ || !document_->root())
        return {};
    const int x = int(std::floor(point.x)), y = int(std::floor(point.y));
    auto el = document_->root()->get_element_by_point(x, y, x, y);
    // The hit element is often inside the link, as with bold text in an `a`, so the search climbs
    // through the parents. An `a` without `href` is passed over. The result is the attribute as
    // written, not resolved against the base URL.
    for (int depth = 0; el && depth < 512; ++depth, el = el->parent()) {
        const char* tag = el->get_tagName();
        if (tag && std::strcmp(tag, "a") == 0)
            if (const char* href = el->get_attr("href"))
                return href;
    }
    return {};
}

void HTMLPage::tapAt(CGPoint point)
{
    const std::string href = linkAt(point);
    // An `href` that is present but empty counts as no link here.
    if (!href.empty() && container_->onLinkClicked)
        container_->onLinkClicked(href);
}

std::optional<CGRect> HTMLPage::frameOfAnchor(const std::string& anchor) const
{
    if (!document_ || anchor.empty())
        return std::nullopt;
    auto el = findAnchor(document_->root(), anchor, 0);
    if (!el)
        return std::nullopt;
    auto p = el->get_placement();
    // An inline element (a link in a line) has no box of its own: the union of its pieces on
    // the lines, which litehtml keeps relative to the element's parent.
    litehtml::position::vector boxes;
    // Example: with the parent at (10, 40) and pieces (50, 0, 30 × 18) and (0, 18, 20 × 18), the
    // union runs from (0, 0) to (80, 36), giving the frame (10, 40, 80 × 36). An element without
    // pieces keeps its empty placement, so the caller still gets a rectangle, of zero size.
    if (p.width == 0 && p.height == 0 && el->parent()) {
        el->get_inline_boxes(boxes);
        if (!boxes.empty()) {
            const auto origin = el->parent()->get_placement();
            int x0 = boxes[0].left(), y0 = boxes[0].top(), x1 = boxes[0].right(), y1 = boxes[0].bottom();
            for (const auto& b : boxes) {
                x0 = std::min(x0, b.left());
                y0 = std::min(y0, b.top());
                x1 = std::max(x1, b.right());
                y1 = std::max(y1, b.bottom());
            }
            p = litehtml::position(origin.x + x0, origin.y + y0, x1 - x0, y1 - y0);
        }
    }
    return CGRectMake(float(p.x), float(p.y), float(p.width), float(p.height));
}
