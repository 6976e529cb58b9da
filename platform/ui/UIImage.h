#pragma once

#include "platform/graphics/CGGeometry.h"

#include <filesystem>
#include <memory>
#include <string>

class CGImage;

// A bitmap with a scale (1 for "name.png", 2 for "name@2x.png"): its size is in points, so
// a 2× image draws at the same size as its 1× twin with twice the detail.
class UIImage {
public:
    UIImage(std::shared_ptr<CGImage> image, float scale);
    ~UIImage();
    UIImage(const UIImage&) = delete;
    UIImage& operator=(const UIImage&) = delete;

    // An image of the application's resources/images folder by file name ("Toggle Button
    // Tilt On.png"; ".png" is assumed when the name has no extension). On a screen of scale
    // 2 or more the "@2x" file is taken when it exists. nullptr when no file is found or it
    // cannot be decoded. Cached per platform context: the same name gives the same object.
    static std::shared_ptr<UIImage> imageNamed(const std::string& fileName);
    // A PNG (or JPEG) file anywhere; "@2x" in the stem makes it a 2× image. nullptr on failure.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::filesystem::path& path);

    // A copy that draws its caps unscaled: the left `leftCapWidth` points and the right
    // (width − leftCapWidth − 1) points, the top `topCapHeight` and the bottom
    // (height − topCapHeight − 1); the one column and row between are stretched. A cap of 0
    // on an axis stretches the whole image along it.
    std::shared_ptr<UIImage> stretchableImageWithLeftCapWidthTopCapHeight(int leftCapWidth, int topCapHeight) const;
    int leftCapWidth() const { return leftCap_; }
    int topCapHeight() const { return topCap_; }

    CGSize size() const;
    float scale() const { return scale_; }

    // Into the current drawing context (UIGraphicsGetCurrentContext); nothing without one.
    void drawInRect(CGRect rect) const; // scaled to the rectangle (caps kept when stretchable)
    void drawInRectWithAlpha(CGRect rect, float alpha) const;

private:
    std::shared_ptr<CGImage> image_;
    float scale_;
    int leftCap_ = 0;
    int topCap_ = 0;
};
