#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testsupport {

// A PNG file's pixels, read through Cairo (premultiplied ARGB words).
class Png {
public:
    static std::unique_ptr<Png> read(const std::filesystem::path& path)
    {
        cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return nullptr;
        }
        return std::unique_ptr<Png>(new Png(s));
    }
    ~Png() { cairo_surface_destroy(surface_); }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    std::uint32_t pixelAt(int x, int y) const
    {
        std::uint32_t px;
        std::memcpy(&px, cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_) + x * 4,
                    4);
        return px;
    }

private:
    explicit Png(cairo_surface_t* s) : surface_(s) { cairo_surface_flush(s); }
    cairo_surface_t* surface_;
};

// Compares a snapshot (a PNG just written) with the reference of the same name committed
// under tests/<folder>/reference/. A pixel differs when one of its channels is off by more
// than `channelTolerance`; up to `maxDifferingPixels` may, for font rasterisers that place
// an edge a little differently. With TREVAN_UPDATE_REFERENCES=1 in the environment the
// snapshot becomes the new reference instead (scripts/update-references.sh).
inline ::testing::AssertionResult matchesReference(const std::filesystem::path& snapshot,
                                                   const std::filesystem::path& reference, int channelTolerance = 24,
                                                   int maxDifferingPixels = 150)
{
    if (const char* update = std::getenv("TREVAN_UPDATE_REFERENCES"); update && std::string(update) == "1") {
        std::filesystem::create_directories(reference.parent_path());
        std::filesystem::copy_file(snapshot, reference, std::filesystem::copy_options::overwrite_existing);
        return ::testing::AssertionSuccess() << "reference updated";
    }
    auto actual = Png::read(snapshot);
    auto expected = Png::read(reference);
    if (!actual)
        return ::testing::AssertionFailure() << "no snapshot at " << snapshot;
    if (!expected)
        return ::testing::AssertionFailure()
               << "no reference at " << reference << " (scripts/update-references.sh makes it)";
    if (actual->width() != expected->width() || actual->height() != expected->height())
        return ::testing::AssertionFailure() << "snapshot is " << actual->width() << "x" << actual->height()
                                             << ", reference " << expected->width() << "x" << expected->height();
    int differing = 0, worst = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < actual->height(); ++y)
        for (int x = 0; x < actual->width(); ++x) {
            const std::uint32_t a = actual->pixelAt(x, y), e = expected->pixelAt(x, y);
            int off = 0;
            for (int shift : {0, 8, 16, 24})
                off = std::max(off, std::abs(int((a >> shift) & 0xFF) - int((e >> shift) & 0xFF)));
            worst = std::max(worst, off);
            if (off > channelTolerance && differing++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
    if (differing > maxDifferingPixels)
        return ::testing::AssertionFailure()
               << differing << " pixels differ from " << reference << " (first at " << firstX << "," << firstY
               << ", worst by " << worst << "); if the change is meant, run scripts/update-references.sh";
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
