#include "platform/web/engine/HTMLPage.h"

#include "platform/graphics/CGContext.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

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
    static litehtml::context* context = [] {
        auto* c = new litehtml::context();
        c->load_master_stylesheet(kMasterStyleSheet);
        return c;
    }();
    return *context;
}

litehtml::element::ptr findAnchor(const litehtml::element::ptr& el, const std::string& name, int depth)
{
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

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f'; }

bool startsWithNoCase(const std::string& text, std::size_t at, const char* word)
{
    for (std::size_t k = 0; word[k]; ++k)
        if (at + k >= text.size() || std::tolower(static_cast<unsigned char>(text[at + k])) != word[k])
            return false;
    return true;
}

// The attributes of one start tag, from just after its name; `i` ends on the closing '>'
// (or the end of the text). Quoted values are skipped whole, as the parser reads them.
int countAttributes(const std::string& text, std::size_t& i)
{
    const std::size_t n = text.size();
    int count = 0;
    while (i < n) {
        while (i < n && (isSpace(text[i]) || text[i] == '/'))
            ++i;
        if (i >= n || text[i] == '>')
            break;
        ++count;
        while (i < n && !isSpace(text[i]) && text[i] != '=' && text[i] != '>' && text[i] != '/')
            ++i;
        while (i < n && isSpace(text[i]))
            ++i;
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && isSpace(text[i]))
                ++i;
            if (i < n && (text[i] == '"' || text[i] == '\'')) {
                const auto close = text.find(text[i], i + 1);
                i = close == std::string::npos ? n : close + 1;
            } else {
                while (i < n && !isSpace(text[i]) && text[i] != '>')
                    ++i;
            }
        }
    }
    return count;
}

// The parser itself takes time with the square of the nesting depth (ten thousand nested
// tags cost it seconds) and with the square of the attributes of one tag (each new one is
// compared with all before it): a scan of the tags, before it runs, turns away what is surely
// far too deep, too large or too crowded. The depth is an upper bound of sorts: end tags
// close, and the tags that close themselves or are closed by the next of their kind are not
// counted. The contents of style and script elements are skipped whole, as the parser does.
bool plausible(const std::string& text)
{
    static const char* const kNotNesting[] = {
        "area",  "base",   "br",       "col",   "embed", "hr",    "img",      "input", "link", "meta",
        "param", "source", "track",    "wbr",   "p",     "li",    "dt",       "dd",    "tr",   "td",
        "th",    "option", "optgroup", "thead", "tbody", "tfoot", "colgroup", "rp",    "rt"};
    int depth = 0, tags = 0;
    std::size_t selectors = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (text[i] != '<')
            continue;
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
        while (j < n && std::isalnum(static_cast<unsigned char>(text[j])) && name.size() < 16)
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(text[j++])));
        if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
            continue;
        if (closing) {
            depth = std::max(0, depth - 1);
            continue;
        }
        if (++tags > HTMLPage::kMaxBoxes)
            return false;
        std::size_t end = j;
        if (countAttributes(text, end) > HTMLPage::kMaxAttributes)
            return false;
        const bool selfClosing = end < n && end > j && text[end - 1] == '/';
        if (name == "style" || name == "script") {
            // Raw text up to the matching end tag.
            std::size_t k = end;
            while ((k = text.find("</", k)) != std::string::npos && !startsWithNoCase(text, k + 2, name.c_str()))
                k += 2;
            const std::size_t close = k == std::string::npos ? n : k;
            if (name == "style") {
                // Every rule has a selector, and so has every comma between braces: more than
                // the page may have is seen here without parsing anything.
                int braces = 0;
                for (std::size_t c = end; c < close; ++c) {
                    if (text[c] == '{' && braces++ == 0)
                        ++selectors;
                    else if (text[c] == '}')
                        braces = std::max(0, braces - 1);
                    else if (text[c] == ',' && braces == 0)
                        ++selectors;
                }
                if (selectors > HTMLPage::kMaxSelectors)
                    return false;
            }
            i = close == n ? n : close + 1;
            continue;
        }
        i = end;
        if (selfClosing)
            continue;
        if (std::find_if(std::begin(kNotNesting), std::end(kNotNesting), [&](const char* t) { return name == t; }) !=
            std::end(kNotNesting))
            continue;
        if (++depth > 4 * HTMLPage::kMaxDepth)
            return false;
    }
    return true;
}

// What matching the page's style rules against its elements will cost. The engine tries
// every selector on every element; a descendant combinator (a space) searches the ancestors
// and, when what is left of the selector fails there, tries the next ancestor again, so a
// selector of k such steps may cost up to depth^k on one element, and a general sibling
// combinator ('~') the same over the siblings. Child ('>') and adjacent ('+') steps look
// at one element each.
struct StyleCost {
    double perElement = 0;
    std::size_t selectors = 0;
};

void addSelectorCost(const std::string& selector, double depth, double siblings, StyleCost& cost)
{
    double c = 1;
    bool inCompound = false, pendingSpace = false;
    int brackets = 0, parens = 0;
    for (char ch : selector) {
        if (ch == '[')
            ++brackets;
        else if (ch == ']')
            brackets = std::max(0, brackets - 1);
        else if (ch == '(')
            ++parens;
        else if (ch == ')')
            parens = std::max(0, parens - 1);
        if (brackets || parens) {
            inCompound = true;
            continue;
        }
        if (isSpace(ch)) {
            pendingSpace = inCompound;
            continue;
        }
        if (ch == '>' || ch == '+' || ch == '~') {
            if (ch == '~')
                c *= siblings;
            pendingSpace = false;
            inCompound = false;
            continue;
        }
        if (pendingSpace)
            c *= depth;
        pendingSpace = false;
        inCompound = true;
        c = std::min(c, 1e18);
    }
    cost.perElement = std::min(cost.perElement + c, 1e18);
    ++cost.selectors;
}

// The selectors of a style sheet: the text before each '{' (of a rule, or inside an
// at-rule's block), split at top-level commas; comments and declarations are skipped.
void addStyleSheetCost(const std::string& css, double depth, double siblings, StyleCost& cost)
{
    std::string prelude;
    int declarationDepth = 0;
    for (std::size_t i = 0; i < css.size(); ++i) {
        const char ch = css[i];
        if (ch == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const auto end = css.find("*/", i + 2);
            if (end == std::string::npos)
                break;
            i = end + 1;
            continue;
        }
        if (ch == '{') {
            const auto first = prelude.find_first_not_of(" \t\r\n\f");
            if (first != std::string::npos && prelude[first] == '@') {
                prelude.clear(); // an at-rule's block holds rules of its own
                continue;
            }
            if (declarationDepth++ == 0) {
                std::size_t from = 0;
                for (std::size_t k = 0; k <= prelude.size(); ++k)
                    if (k == prelude.size() || prelude[k] == ',') {
                        addSelectorCost(prelude.substr(from, k - from), depth, siblings, cost);
                        from = k + 1;
                    }
            }
            prelude.clear();
        } else if (ch == '}') {
            declarationDepth = std::max(0, declarationDepth - 1);
            prelude.clear();
        } else if (declarationDepth == 0) {
            if (ch == ';' && !prelude.empty() && prelude.find('@') != std::string::npos)
                prelude.clear(); // @charset, @import ...;
            else
                prelude += ch;
        }
        if (cost.selectors > HTMLPage::kMaxSelectors)
            return;
    }
}

std::size_t countWords(const char* text)
{
    std::size_t words = 0;
    bool inWord = false;
    for (const char* c = text; *c; ++c) {
        const bool space = isSpace(*c);
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

long spanOf(const GumboElement& element, const char* name, long limit)
{
    const GumboAttribute* a = gumbo_get_attribute(&element.attributes, name);
    if (!a)
        return 1;
    char* end = nullptr;
    const long v = std::strtol(a->value, &end, 10);
    return end == a->value ? 1 : std::clamp(v, 1L, limit + 1);
}

// The tree the parser builds, walked without recursion: its depth, its size (elements, and
// the words of its text: the layout makes a box of each), the classes of each element, the
// cells of its tables, and the cost of its style sheets against it.
bool withinLimits(const std::string& text)
{
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
    if (!output)
        return false;
    bool ok = true;
    std::size_t boxes = 0, textBytes = 0;
    int maxDepth = 0;
    unsigned maxChildren = 0;
    std::string css;
    // Rows and the widest row of the table being walked, by the table element.
    std::map<const GumboNode*, std::pair<double, double>> tables;
    std::vector<std::pair<const GumboNode*, int>> stack{{output->root, 1}};
    while (!stack.empty() && ok) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
            const GumboNode* parent = node->parent;
            if (parent && parent->type == GUMBO_NODE_ELEMENT && parent->v.element.tag == GUMBO_TAG_STYLE)
                css.append(node->v.text.text).push_back('\n');
            else if ((boxes += countWords(node->v.text.text)) > HTMLPage::kMaxBoxes ||
                     (textBytes += std::strlen(node->v.text.text)) > HTMLPage::kMaxTextBytes)
                ok = false;
            continue;
        }
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement& element = node->v.element;
        maxDepth = std::max(maxDepth, depth);
        maxChildren = std::max(maxChildren, element.children.length);
        if (++boxes > HTMLPage::kMaxBoxes || depth > HTMLPage::kMaxDepth)
            ok = false;
        if (const GumboAttribute* c = gumbo_get_attribute(&element.attributes, "class");
            c && countWords(c->value) > std::size_t(HTMLPage::kMaxClasses))
            ok = false;
        if (element.tag == GUMBO_TAG_TD || element.tag == GUMBO_TAG_TH) {
            // Every spanned cell of the grid is a cell of the layout's own.
            const long columns = spanOf(element, "colspan", HTMLPage::kMaxSpan);
            const long rows = spanOf(element, "rowspan", HTMLPage::kMaxSpan);
            const GumboNode* table = node->parent;
            while (table && !(table->type == GUMBO_NODE_ELEMENT && table->v.element.tag == GUMBO_TAG_TABLE))
                table = table->parent;
            if (columns > HTMLPage::kMaxSpan || rows > HTMLPage::kMaxSpan)
                ok = false;
            else if (table) {
                auto& [tableRows, width] = tables[table];
                width = std::max(width, double(columns));
                tableRows += double(rows) - 1;
            }
        } else if (element.tag == GUMBO_TAG_TR) {
            double columns = 0;
            for (unsigned i = 0; i < element.children.length; ++i) {
                const auto* cell = static_cast<const GumboNode*>(element.children.data[i]);
                if (cell->type == GUMBO_NODE_ELEMENT &&
                    (cell->v.element.tag == GUMBO_TAG_TD || cell->v.element.tag == GUMBO_TAG_TH))
                    columns += double(spanOf(cell->v.element, "colspan", HTMLPage::kMaxSpan));
            }
            const GumboNode* table = node->parent;
            while (table && !(table->type == GUMBO_NODE_ELEMENT && table->v.element.tag == GUMBO_TAG_TABLE))
                table = table->parent;
            if (table) {
                auto& [tableRows, width] = tables[table];
                tableRows += 1;
                width = std::max(width, columns);
            }
        }
        const GumboVector& children = element.children;
        for (unsigned i = 0; i < children.length; ++i)
            stack.emplace_back(static_cast<const GumboNode*>(children.data[i]), depth + 1);
    }
    for (const auto& [table, size] : tables)
        if (size.first * size.second > double(HTMLPage::kMaxTableCells))
            ok = false;
    if (ok && !css.empty()) {
        StyleCost cost;
        addStyleSheetCost(css, double(maxDepth), double(maxChildren), cost);
        if (cost.selectors > HTMLPage::kMaxSelectors || cost.perElement * double(boxes) > HTMLPage::kMaxStyleWork)
            ok = false;
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return ok;
}

} // namespace

const char* HTMLPage::masterStyleSheet() { return kMasterStyleSheet; }

HTMLPage::HTMLPage(const std::string& html, std::shared_ptr<NSURL> baseURL,
                   std::function<void(const std::shared_ptr<NSURL>&)> onImageNeeded, const std::atomic<bool>* stop)
    : container_(std::make_unique<HTMLContainer>(std::move(baseURL)))
{
    container_->onImageNeeded = std::move(onImageNeeded);
    container_->stop_ = stop;
    auto stopped = [stop] { return stop && stop->load(); };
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
    if (stopped() || !plausible(text) || stopped() || !withinLimits(text) || stopped()) {
        tooComplex_ = true;
        return;
    }
    document_ = litehtml::document::createFromUTF8(text.c_str(), container_.get(), &sharedContext());
    if (stopped())
        tooComplex_ = true;
}

HTMLPage::~HTMLPage() { document_.reset(); }

void HTMLPage::layout(int width, int viewportHeight, bool force)
{
    width = std::max(width, 1);
    container_->setViewportSize(width, viewportHeight);
    if (!document_ || (!force && width == width_) || container_->stopped())
        return;
    width_ = width;
    document_->media_changed();
    document_->render(width);
}

int HTMLPage::contentHeight() const { return document_ ? std::max(document_->height(), 0) : 0; }

int HTMLPage::contentWidth() const { return document_ ? std::max(document_->width(), 0) : 0; }

void HTMLPage::draw(CGContext* c, CGRect visible)
{
    if (!document_)
        return;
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
