/*
 * Allocates a memfd, maps it for drawing and wraps the same memory in a wl_buffer for the
 * compositor. The owner marks the buffer busy, and the release event clears that; stale areas
 * gather in one rectangle until they are cleared.
 */
#include "platform/backends/wayland/WaylandShmBuffer.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

WaylandShmBuffer::WaylandShmBuffer(wl_shm* shm, int width, int height) : width_(width), height_(height)
{
    if (width <= 0 || height <= 0)
        throw std::runtime_error("a window buffer of " + std::to_string(width) + "x" + std::to_string(height));
    size_ = std::size_t(stride()) * std::size_t(height);
    const int fd = memfd_create("trevan-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        throw std::runtime_error(std::string("cannot make shared memory for the window: ") + std::strerror(errno));
    if (ftruncate(fd, off_t(size_)) != 0) {
        // close() may overwrite errno, so it is saved for the message. The destructor does not run
        // when a constructor throws, so the descriptor is closed here.
        const int e = errno;
        close(fd);
        throw std::runtime_error(std::string("cannot size shared memory for the window: ") + std::strerror(e));
    }
    data_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data_ == MAP_FAILED) {
        const int e = errno;
        close(fd);
        data_ = nullptr;
        throw std::runtime_error(std::string("cannot map shared memory for the window: ") + std::strerror(e));
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(size_));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride(), WL_SHM_FORMAT_ARGB8888);
    // The wl_buffer keeps the pool's memory alive, and the mapping outlasts the descriptor, so
    // neither handle is needed any longer.
    wl_shm_pool_destroy(pool);
    close(fd);
    static const wl_buffer_listener listener = {released};
    // The listener holds this object's address, so the object has to stay where it is while the
    // wl_buffer exists.
    wl_buffer_add_listener(buffer_, &listener, this);
    setAllStale();
}

WaylandShmBuffer::~WaylandShmBuffer()
{
    if (buffer_)
        wl_buffer_destroy(buffer_);
    if (data_)
        munmap(data_, size_);
}

void WaylandShmBuffer::released(void* data, wl_buffer*) { static_cast<WaylandShmBuffer*>(data)->busy_ = false; }

void WaylandShmBuffer::addStale(const Rect& r)
{
    if (r.w <= 0 || r.h <= 0)
        return;
    if (!stale_) {
        stale_ = r;
        return;
    }
    // Grows to the box around both areas, which may include current pixels: {0, 0, 10, 10} and
    // {20, 5, 10, 10} become {0, 0, 30, 15}.
    const int x0 = std::min(stale_->x, r.x), y0 = std::min(stale_->y, r.y);
    const int x1 = std::max(stale_->x + stale_->w, r.x + r.w), y1 = std::max(stale_->y + stale_->h, r.y + r.h);
    stale_ = Rect{x0, y0, x1 - x0, y1 - y0};
}
