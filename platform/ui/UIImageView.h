#pragma once

#include "platform/ui/UIView.h"

#include <memory>

class UIImage;

// Shows one image, placed by the view's contentMode (scale to fill by default).
class UIImageView : public UIView {
public:
    explicit UIImageView(CGRect frame = CGRectZero);
    explicit UIImageView(std::shared_ptr<UIImage> image); // frame = the image's size at (0, 0)
    // Reads "image" (file name, as imageNamed) and "contentMode" besides the view's.
    explicit UIImageView(const LayoutElement& coder);

    const std::shared_ptr<UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<UIImage> image);

    void drawRect(CGRect rect) override;

private:
    std::shared_ptr<UIImage> image_;
};
