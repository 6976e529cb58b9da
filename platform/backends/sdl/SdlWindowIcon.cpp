#include "platform/backends/sdl/SdlWindowIcon.h"

#include <SDL.h>
#include <algorithm>
#include <cairo.h>

bool SdlWindowIcon::setFromPNG(SDL_Window* window, const std::filesystem::path& path)
{
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return false;
    }
    const int w = cairo_image_surface_get_width(image);
    const int h = cairo_image_surface_get_height(image);
    auto pixels = straightAlpha(cairo_image_surface_get_data(image), w, h, cairo_image_surface_get_stride(image));
    cairo_surface_destroy(image);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon)
        return false;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
    return true;
}

std::vector<std::uint32_t> SdlWindowIcon::straightAlpha(const std::uint8_t* rows, int width, int height, int stride)
{
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(rows + std::size_t(y) * std::size_t(stride));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            auto channel = [&](int shift) -> std::uint32_t {
                const std::uint32_t c = (p >> shift) & 0xff;
                return a == 0 ? 0 : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
            };
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
                (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
        }
    }
    return pixels;
}
