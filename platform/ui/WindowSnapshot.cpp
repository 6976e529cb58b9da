/*
 * Has the window draw at once, turns the returned frame into an image and throws if there is none.
 */
#include "platform/ui/WindowSnapshot.h"

#include "platform/graphics/CGBitmapContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/ui/UIWindow.h"

#include <stdexcept>

void writeWindowSnapshot(UIWindow& window, const std::filesystem::path& path)
{
    auto image = window.render().createImage();
    if (!image)
        throw std::runtime_error("the window has nothing to show");
    image->writePNG(path);
}
