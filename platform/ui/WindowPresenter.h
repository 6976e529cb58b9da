#pragma once

#include "platform/graphics/CGGeometry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// One rendered frame of the whole screen, status bar included: premultiplied ARGB pixels
// in native-endian 32-bit words (SDL_PIXELFORMAT_ARGB8888), `scale` pixels per point.
// Valid only during the presentFrame call.
struct PresentedFrame {
    const std::uint8_t* pixels = nullptr;
    int width = 0;  // pixels
    int height = 0; // pixels
    int stride = 0; // bytes per row
    float scale = 1;
    // The pixels that may differ from the frame presented before (all of them unless the
    // window drew only a damaged part).
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    } damage;

    // The damage, or all of the frame when `whole`, cut to the frame's pixels.
    Rect damageWithin(bool whole = false) const
    {
        Rect r = whole ? Rect{0, 0, width, height} : damage;
        r.x = std::clamp(r.x, 0, width);
        r.y = std::clamp(r.y, 0, height);
        r.width = std::clamp(r.width, 0, width - r.x);
        r.height = std::clamp(r.height, 0, height - r.y);
        return r;
    }
};

// Copies a width × height rectangle of 32-bit pixels from (fromX, fromY) of one buffer to
// (toX, toY) of another, row by row, each buffer with its own bytes per row.
inline void copyPixelRect(std::uint8_t* to, int toStride, int toX, int toY, const std::uint8_t* from, int fromStride,
                          int fromX, int fromY, int width, int height)
{
    for (int row = 0; row < height; ++row)
        std::memcpy(to + std::size_t(toY + row) * std::size_t(toStride) + std::size_t(toX) * 4,
                    from + std::size_t(fromY + row) * std::size_t(fromStride) + std::size_t(fromX) * 4,
                    std::size_t(width) * 4);
}

// What a window needs of the thing that shows it on a display (or keeps it in memory):
// a small table of operations, implemented by the headless and the SDL backends.
class WindowPresenter {
public:
    virtual ~WindowPresenter() = default;

    // A new frame is ready; show it (copy what is needed: the pixels are reused).
    virtual void presentFrame(const PresentedFrame& frame) = 0;
    // The copy of the frame shown that a presenter keeps for itself (to repaint, to fill a new
    // buffer), `width` × `height` pixels in the frame's format, made or remade at that size
    // when it is not (`fresh`: its pixels are not the last frame). The window then compares
    // its next frame with these pixels and writes the part that changed into them itself,
    // and presents a frame whose `pixels` are these: nothing to copy. None (the default):
    // the window keeps a copy of its own for the comparison.
    struct KeptFrame {
        std::uint8_t* pixels = nullptr;
        int stride = 0; // bytes per row
        bool fresh = false;
    };
    virtual KeptFrame keptFrame(int width, int height) { return {}; }
    // False for a presenter that shows nothing until it asks the window for a frame itself:
    // the window then does not draw after every change.
    virtual bool wantsFrames() const { return true; }
    virtual void setTitle(const std::string& title) {}
    // Keep the display from dimming or locking while on.
    virtual void setIdleTimerInhibited(bool inhibited) {}
    // True when setIdleTimerInhibited is honoured by the display itself (a compositor's
    // idle-inhibit): the window then asks nobody else. False (the default) when it may not
    // be: the window's idle-timer fallback (the desktop session, UIWindow::setIdleTimerFallback)
    // is asked as well.
    virtual bool keepsDisplayAwake() const { return false; }
    // A text field took (or left) keyboard focus; `caret` is in screen points, for an
    // on-screen keyboard or an input-method window to stay clear of it.
    virtual void setTextInputActive(bool active, CGRect caret) {}
    virtual std::string clipboardText() { return {}; }
    virtual void setClipboardText(const std::string& text) {}
};
