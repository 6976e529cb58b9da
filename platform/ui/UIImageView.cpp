/*
 * Draws one image inside a view, sized and placed by the content mode. The view is non-opaque and
 * ignores touches unless a layout element sets either property itself. setImage() swaps the
 * picture and asks for a redraw; drawRect() works out a target rectangle from the bounds and the
 * image's size in points.
 */
#include "platform/ui/UIImageView.h"

#include "platform/graphics/CGContext.h"
#include "platform/ui/LayoutElement.h"
#include "platform/ui/UIImage.h"

#include <algorithm>

UIImageView::UIImageView(CGRect frame) : UIView(frame)
{
    setOpaque(false);
    setUserInteractionEnabled(false);
}

UIImageView::UIImageView(std::shared_ptr<UIImage> image)
    : UIImageView(image ? CGRect{CGPointZero, image->size()} : CGRectZero)
{
    // The delegated constructor has already read the size from the parameter, so moving it away
    // here is fine; moving it earlier would leave a zero frame.
    image_ = std::move(image);
}

UIImageView::UIImageView(const LayoutElement& e) : UIView(e)
{
    if (!e.has("opaque"))
        setOpaque(false);
    if (!e.has("userInteractionEnabled"))
        setUserInteractionEnabled(false);
    image_ = e.image("image");
}

void UIImageView::setImage(std::shared_ptr<UIImage> image)
{
    image_ = std::move(image);
    setNeedsDisplay();
}

void UIImageView::drawRect(CGRect)
{
    if (!image_)
        return;
    CGContext* c = UIGraphicsGetCurrentContext();
    if (!c)
        return;
    CGRect b = bounds();
    CGSize s = image_->size();
    CGRect target = b;
    switch (contentMode()) {
    case UIViewContentModeScaleAspectFit:
    case UIViewContentModeScaleAspectFill: {
        if (s.width <= 0 || s.height <= 0)
            return;
        // A 100×50 image in 200×200 bounds gives kx = 2 and ky = 4: fit takes 2 and draws 200×100,
        // fill takes 4 and draws 400×200.
        float kx = b.size.width / s.width, ky = b.size.height / s.height;
        float k = contentMode() == UIViewContentModeScaleAspectFit ? std::min(kx, ky) : std::max(kx, ky);
        CGSize t = CGSizeMake(s.width * k, s.height * k);
        target = CGRectMake(CGRectGetMidX(b) - t.width / 2, CGRectGetMidY(b) - t.height / 2, t.width, t.height);
        break;
    }
    case UIViewContentModeCenter:
        target = CGRectMake(CGRectGetMidX(b) - s.width / 2, CGRectGetMidY(b) - s.height / 2, s.width, s.height);
        break;
    default:
        break;
    }
    CGContextSaveGState(c);
    // Fill and center can give a target larger than the bounds; the clip cuts off the overhang.
    CGContextClipToRect(c, b);
    image_->drawInRect(target);
    CGContextRestoreGState(c);
}
