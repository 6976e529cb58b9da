#pragma once

#include "platform/ui/ScreenLetterbox.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct wl_buffer;
struct wl_shm;

// One frame buffer in shared memory (a memfd the compositor maps too), ARGB8888. It is busy
// from the commit that shows it until the compositor releases it; while busy it is not drawn
// into. It remembers which of its pixels are older than the last frame (`stale`), so that a
// reuse repaints only those.
class WaylandShmBuffer {
public:
    using Rect = ScreenLetterbox::PixelRect;

    // Throws std::runtime_error when the memory cannot be had.
    WaylandShmBuffer(wl_shm* shm, int width, int height);
    ~WaylandShmBuffer();
    WaylandShmBuffer(const WaylandShmBuffer&) = delete;
    WaylandShmBuffer& operator=(const WaylandShmBuffer&) = delete;

    wl_buffer* buffer() const { return buffer_; }
    std::uint8_t* data() const { return static_cast<std::uint8_t*>(data_); }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return width_ * 4; }

    bool busy() const { return busy_; }
    void setBusy() { busy_ = true; }

    // Pixels that another buffer has newer contents for (all of them at first).
    const std::optional<Rect>& stale() const { return stale_; }
    void addStale(const Rect& r);
    void setAllStale() { stale_ = Rect{0, 0, width_, height_}; }
    void clearStale() { stale_.reset(); }

private:
    static void released(void* data, wl_buffer* buffer);

    wl_buffer* buffer_ = nullptr;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    int width_ = 0, height_ = 0;
    bool busy_ = false;
    std::optional<Rect> stale_;
};
