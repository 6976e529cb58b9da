#include "platform/ui/WindowSnapshot.h"

#include "platform/ui/UIWindow.h"

#include <cairo.h>
#include <stdexcept>

void writeWindowSnapshot(UIWindow& window, const std::filesystem::path& path)
{
    cairo_surface_t* frame = window.render();
    if (!frame)
        throw std::runtime_error("the window has nothing to show");
    cairo_status_t status = cairo_surface_write_to_png(frame, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + path.string() + ": " + cairo_status_to_string(status));
}
