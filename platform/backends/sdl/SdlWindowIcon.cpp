/*
 * Decodes a PNG, redraws it into a bitmap to get at its pixels, undoes the alpha premultiplication
 * and hands the result to SDL as the window's icon.
 */
#include "platform/backends/sdl/SdlWindowIcon.h"

#include "platform/graphics/CGBitmapContext.h"
#include "platform/graphics/CGImage.h"

#include <SDL.h>
#include <algorithm>

bool SdlWindowIcon::setFromPNG(SDL_Window* window, const std::filesystem::path& path)
{
    const auto image = CGImage::imageWithContentsOfFile(path);
    if (!image)
        return false;
    const int w = image->width();
    const int h = image->height();
    auto pixels = straightAlpha(*image);
    // The surface borrows the vector's memory, so pixels must outlive it. SDL_SetWindowIcon takes
    // its own copy, which lets both go on return.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon)
        return false;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
    return true;
}

std::vector<std::uint32_t> SdlWindowIcon::straightAlpha(const CGImage& image)
{
    const int width = image.width();
    const int height = image.height();
    // The image's pixels one to one in a bitmap of its size, to be read row by row.
    CGBitmapContext bitmap(width, height);
    CGContextDrawImage(&bitmap, CGRectMake(0, 0, float(width), float(height)), image);
    const std::uint8_t* rows = bitmap.data();
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        // Stepping by bytesPerRow keeps rows aligned even if the bitmap pads them.
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(rows + std::size_t(y) * std::size_t(bitmap.bytesPerRow()));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            auto channel = [&](int shift) -> std::uint32_t {
                const std::uint32_t c = (p >> shift) & 0xff;
                // Adding a / 2 rounds to nearest: c = 64 at a = 128 gives 16384 / 128 = 128. A
                // channel above its alpha would pass 255 (130 at 128 gives 259), hence the cap;
                // zero alpha must not reach the division.
                return a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
            };
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
        }
    }
    return pixels;
}
