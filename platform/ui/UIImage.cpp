#include "platform/ui/UIImage.h"

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/PlatformContext.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/ui/UIScreen.h"

#include <algorithm>
#include <map>

namespace {

// Images by name and screen scale, for the lifetime of one platform context.
struct UIImageCache {
    std::map<std::string, std::shared_ptr<UIImage>> images;
};

float scaleFromStem(const std::string& stem)
{
    for (int s = 2; s <= 4; ++s) {
        std::string suffix = "@" + std::to_string(s) + "x";
        if (stem.size() > suffix.size() && stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0)
            return float(s);
    }
    return 1.0f;
}

// One piece of the image (pixels) onto one rectangle (points). Each piece is cut out as an
// image of its own, so that smoothing at its edges never picks up the neighbouring piece.
void drawPiece(CGContext* c, const CGImage& image, double sx, double sy, double sw, double sh, double dx, double dy,
               double dw, double dh)
{
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    if (auto piece = image.imageInRect(CGRectMake(float(sx), float(sy), float(sw), float(sh))))
        CGContextDrawImage(c, CGRectMake(float(dx), float(dy), float(dw), float(dh)), *piece);
}

// Cap sizes along one axis, in points: start cap, end cap; the rest of the destination is
// the stretched middle. A destination too short for both caps shrinks them in proportion.
struct Axis {
    double srcStart, srcMid, srcEnd; // pixels
    double dstStart, dstMid, dstEnd; // points
};

Axis splitAxis(int cap, double pixels, float scale, double dest)
{
    double points = pixels / scale;
    if (cap <= 0 || cap >= points) // no caps along this axis: stretch the whole image
        return {0, pixels, 0, 0, dest, 0};
    double startPts = cap;
    double endPts = std::max(0.0, points - cap - 1);
    Axis a{startPts * scale, double(scale), pixels - startPts * scale - scale, startPts, 0, endPts};
    if (a.srcEnd < 0)
        a.srcEnd = 0;
    if (startPts + endPts > dest) {
        double k = (startPts + endPts) > 0 ? dest / (startPts + endPts) : 0;
        a.dstStart = startPts * k;
        a.dstEnd = dest - a.dstStart;
        a.dstMid = 0;
    } else {
        a.dstMid = dest - startPts - endPts;
    }
    return a;
}

} // namespace

UIImage::UIImage(std::shared_ptr<CGImage> image, float scale)
    : image_(std::move(image)), scale_(scale > 0 ? scale : 1.0f)
{
}

UIImage::~UIImage() = default;

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& fileName)
{
    if (fileName.empty())
        return nullptr;
    auto* cache = &PlatformContext::current().sharedObject<UIImageCache>();
    float screenScale = UIScreen::mainScreen().scale();
    std::string key = fileName + "\n" + std::to_string(screenScale);
    if (auto it = cache->images.find(key); it != cache->images.end())
        return it->second;

    std::filesystem::path name(fileName);
    std::string stem = name.stem().string();
    std::string type = name.has_extension() ? name.extension().string().substr(1) : "png";
    if (name.has_extension() && name.extension() != ".png" && name.extension() != ".PNG") {
        // A dot inside the name ("v1.2 knob") is part of it; the file is still a PNG.
        stem = fileName;
        type = "png";
    }
    std::string dir = "images";
    if (name.has_parent_path())
        dir += "/" + name.parent_path().string();

    std::vector<std::pair<std::string, float>> candidates;
    if (screenScale >= 2.0f && scaleFromStem(stem) == 1.0f)
        candidates.emplace_back(stem + "@2x", 2.0f);
    candidates.emplace_back(stem, scaleFromStem(stem));

    std::shared_ptr<UIImage> image;
    auto& bundle = NSBundle::mainBundle();
    for (const auto& [candidate, scale] : candidates) {
        auto path = bundle.pathForResourceOfTypeInDirectory(candidate, type, dir);
        if (!path)
            continue;
        if (auto bitmap = CGImage::imageWithContentsOfFile(*path)) {
            image = std::make_shared<UIImage>(std::move(bitmap), scale);
            break;
        }
    }
    // Misses are remembered too: a missing file stays missing for the run.
    cache->images.emplace(key, image);
    return image;
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::filesystem::path& path)
{
    auto bitmap = CGImage::imageWithContentsOfFile(path);
    if (!bitmap)
        return nullptr;
    return std::make_shared<UIImage>(std::move(bitmap), scaleFromStem(path.stem().string()));
}

std::shared_ptr<UIImage> UIImage::stretchableImageWithLeftCapWidthTopCapHeight(int leftCapWidth, int topCapHeight) const
{
    auto copy = std::make_shared<UIImage>(image_, scale_);
    copy->leftCap_ = std::max(0, leftCapWidth);
    copy->topCap_ = std::max(0, topCapHeight);
    return copy;
}

CGSize UIImage::size() const { return CGSizeMake(float(image_->width()) / scale_, float(image_->height()) / scale_); }

void UIImage::drawInRect(CGRect rect) const { drawInRectWithAlpha(rect, 1.0f); }

void UIImage::drawInRectWithAlpha(CGRect rect, float alpha) const
{
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c || alpha <= 0)
        return;
    rect = CGRectStandardize(rect);
    if (rect.size.width <= 0 || rect.size.height <= 0)
        return;
    double pw = image_->width();
    double ph = image_->height();
    Axis h = splitAxis(leftCap_, pw, scale_, rect.size.width);
    Axis v = splitAxis(topCap_, ph, scale_, rect.size.height);
    const double sxs[3] = {0, h.srcStart, h.srcStart + h.srcMid};
    const double sws[3] = {h.srcStart, h.srcMid, h.srcEnd};
    const double dxs[3] = {rect.origin.x, rect.origin.x + h.dstStart, rect.origin.x + h.dstStart + h.dstMid};
    const double dws[3] = {h.dstStart, h.dstMid, h.dstEnd};
    const double sys[3] = {0, v.srcStart, v.srcStart + v.srcMid};
    const double shs[3] = {v.srcStart, v.srcMid, v.srcEnd};
    const double dys[3] = {rect.origin.y, rect.origin.y + v.dstStart, rect.origin.y + v.dstStart + v.dstMid};
    const double dhs[3] = {v.dstStart, v.dstMid, v.dstEnd};
    CGContextSaveGState(c);
    CGContextSetAlpha(c, alpha);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            drawPiece(c, *image_, sxs[col], sys[row], sws[col], shs[row], dxs[col], dys[row], dws[col], dhs[row]);
    CGContextRestoreGState(c);
}
