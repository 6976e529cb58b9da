#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

struct SDL_Window;

// The window's icon for the window manager's task bar and switcher, from a PNG file.
class SdlWindowIcon {
public:
    // Sets the icon; false (the window keeps its old one) when the file cannot be read.
    static bool setFromPNG(SDL_Window* window, const std::filesystem::path& path);

    // Cairo keeps alpha premultiplied and window managers expect it straight: each 32-bit
    // ARGB word of `rows` (`stride` bytes apart) divided back by its alpha.
    static std::vector<std::uint32_t> straightAlpha(const std::uint8_t* rows, int width, int height, int stride);
};
