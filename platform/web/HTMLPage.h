#pragma once

#include "platform/graphics/CGGeometry.h"
#include "platform/web/HTMLContainer.h"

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
    // parser meets them.
    HTMLPage(const std::string& html, std::shared_ptr<NSURL> baseURL,
             std::function<void(const std::shared_ptr<NSURL>&)> onImageNeeded = {});
    ~HTMLPage();
    HTMLPage(const HTMLPage&) = delete;
    HTMLPage& operator=(const HTMLPage&) = delete;

    HTMLContainer& container() { return *container_; }

    // Layout time grows with the square of the nesting depth, and time and memory with the
    // number of boxes (an element, or a word of text): a page beyond these is not laid out
    // at all (it would hold the app for seconds or minutes, or take gigabytes), and says so.
    static constexpr int kMaxDepth = 256;
    static constexpr int kMaxBoxes = 30000;
    bool isTooComplex() const { return tooComplex_; }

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
