#pragma once

#include <filesystem>

class UIWindow;

// Renders the window now (status bar included, at the screen's scale) and writes it as a
// PNG file. Throws std::runtime_error with the reason when the file cannot be written.
void writeWindowSnapshot(UIWindow& window, const std::filesystem::path& path);
