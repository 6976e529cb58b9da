#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

struct SDL_Window;
class CGImage;

// The window's icon for the window manager's task bar and switcher, from a PNG file.
class SdlWindowIcon {
public:
    // Sets the icon; false (the window keeps its old one) when the file cannot be read.
    static bool setFromPNG(SDL_Window* window, const std::filesystem::path& path);

    // Images keep alpha premultiplied and window managers expect it straight: the image's
    // ARGB words, row after row, each divided back by its alpha.
    static std::vector<std::uint32_t> straightAlpha(const CGImage& image);
};
