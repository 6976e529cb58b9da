#pragma once

#include "platform/graphics/CGGeometry.h"
#include "platform/web/engine/HTMLContainer.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CGContext;

// One parsed page: litehtml's document over our container, with the house's master style
// sheet. Coordinates are the page's own (0, 0 at its top left), in points.
class HTMLPage {
public:
    // `onImageNeeded` is the container's, set before parsing: images are asked for as the
    // parser meets them. A page is built and laid out on one thread and then used on another
    // only when handed over whole; `stop`, when given, is checked between the steps of the
    // parse and the layout: once it is true the rest is skipped (the page is then too complex,
    // or laid out with no text measured) so that an abandoned page costs little more.
    HTMLPage(const std::string& html, std::shared_ptr<NSURL> baseURL,
             std::function<void(const std::shared_ptr<NSURL>&)> onImageNeeded = {},
             const std::atomic<bool>* stop = nullptr);
    ~HTMLPage();
    HTMLPage(const HTMLPage&) = delete;
    HTMLPage& operator=(const HTMLPage&) = delete;

    HTMLContainer& container() { return *container_; }

    // Layout time grows with the square of the nesting depth, and time and memory with the
    // number of boxes (an element, or a word of text): a page beyond these bounds is not laid
    // out at all (it would hold the app for seconds or minutes, or take gigabytes), and says
    // so. Every bound is checked before the step it protects.
    static constexpr int kMaxDepth = 256;
    static constexpr int kMaxBoxes = 30000;
    // Other shapes whose cost grows faster than their bytes, each bounded before the parse:
    // attributes of one tag (the parser compares each with all before it), classes of one
    // element and selectors of the page (every selector is tried on every element, against
    // every class), the work of matching them (a descendant step may search all the
    // ancestors again for each ancestor: kMaxStyleWork counts the steps in the worst case),
    // and the cells of a table's grid (rows times the widest row, spans counted).
    static constexpr int kMaxAttributes = 256;
    static constexpr int kMaxClasses = 64;
    static constexpr std::size_t kMaxSelectors = 4096;
    static constexpr double kMaxStyleWork = 2e7;
    static constexpr long kMaxSpan = 1000;
    static constexpr std::size_t kMaxTableCells = 100000;
    // Text is measured and shaped for the layout at about a microsecond a byte: the text of
    // a page (outside its style sheets) is held to this.
    static constexpr std::size_t kMaxTextBytes = 256 * 1024;
    bool isTooComplex() const { return tooComplex_; }

    // The builder is done with the page (its `stop` flag is forgotten): from now on it belongs
    // to whoever it is handed to.
    void finishBuilding() { container_->stop_ = nullptr; }

    // Lays the page out for a viewport; again only when the width changed or `force`.
    void layout(int width, int viewportHeight, bool force = false);
    int laidOutWidth() const { return width_; }
    int contentHeight() const;
    int contentWidth() const;

    // Draws the part of the page inside `visible` (page coordinates) at the context's origin.
    void draw(CGContext* c, CGRect visible);

    // A tap at a point of the page: a link there calls the container's onLinkClicked.
    void tapAt(CGPoint point);
    // The link's href under a point, or empty.
    std::string linkAt(CGPoint point) const;
    // The border box of the element whose id (or, for <a>, name) is `anchor`.
    std::optional<CGRect> frameOfAnchor(const std::string& anchor) const;

    // The master style sheet every page starts from.
    static const char* masterStyleSheet();

private:
    std::unique_ptr<HTMLContainer> container_;
    std::shared_ptr<litehtml::document> document_;
    int width_ = -1;
    bool tooComplex_ = false;
};
