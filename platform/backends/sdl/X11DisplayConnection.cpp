#include "platform/backends/sdl/X11DisplayConnection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/socket.h>

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// SDL loads libX11 itself, privately, so its symbols are not in the global scope: they are
// looked up in the copy already in the process rather than through a second route to it.
void* libX11Symbol(const char* name)
{
    void* lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    void* symbol = lib ? ::dlsym(lib, name) : ::dlsym(RTLD_DEFAULT, name);
    // The handle only raised the count of a library that SDL keeps loaded anyway.
    if (lib)
        ::dlclose(lib);
    return symbol;
}

} // namespace
#endif

std::optional<X11DisplayConnection> X11DisplayConnection::forWindow(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return std::nullopt;
    X11DisplayConnection c;
    c.display_ = info.info.x11.display;
    c.window_ = info.info.x11.window;
    c.fd_ = ConnectionNumber(info.info.x11.display);
    c.eventsQueued_ = reinterpret_cast<EventsQueuedFn>(libX11Symbol("XEventsQueued"));
    c.getWindowAttributes_ = reinterpret_cast<GetWindowAttributesFn>(libX11Symbol("XGetWindowAttributes"));
    return c;
#else
    (void)window;
    return std::nullopt;
#endif
}

std::optional<std::pair<int, int>> X11DisplayConnection::windowSize() const
{
#if defined(SDL_VIDEO_DRIVER_X11)
    XWindowAttributes attributes{};
    if (!getWindowAttributes_ || !display_ || !window_ || !getWindowAttributes_(display_, window_, &attributes))
        return std::nullopt;
    if (attributes.width <= 0 || attributes.height <= 0)
        return std::nullopt;
    return std::pair{attributes.width, attributes.height};
#else
    return std::nullopt;
#endif
}

bool X11DisplayConnection::hasQueuedEvents() const
{
    // QueuedAfterReading: what Xlib holds, and when that is nothing, whatever its XCB
    // connection has buffered or the socket has (a read that never blocks). Events that XCB
    // buffered while waiting for a reply are in neither Xlib's queue nor the socket.
    return eventsQueued_ && display_ && eventsQueued_(display_, 1) > 0;
}

bool X11DisplayConnection::serverHungUp() const
{
    if (fd_ < 0)
        return false;
    char byte;
    const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

void (*g_lost)() = nullptr;
Display* g_watched = nullptr;
bool g_closing = false;

// Xlib's own I/O error handler prints and calls exit(1) itself, so a display's exit handler
// is reached only when the process has a handler of its own that returns. This one says
// nothing for the window's connection (its exit handler below tells the application); any
// other connection SDL keeps to the same server still ends in Xlib's exit, with a line
// that says so.
int returnFromIoError(Display* display)
{
    if (display != g_watched)
        std::fprintf(stderr, "A second connection to the X server broke; the application ends.\n");
    return 0;
}

} // namespace
#endif

bool X11DisplayConnection::setConnectionLostHandler(SDL_Window* window, void (*lost)())
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return false;
    using ExitHandler = void (*)(Display*, void*);
    using SetExitHandlerFn = void (*)(Display*, ExitHandler, void*);
    using IoErrorHandler = int (*)(Display*);
    using SetIoErrorHandlerFn = IoErrorHandler (*)(IoErrorHandler);
    auto* setExitHandler = reinterpret_cast<SetExitHandlerFn>(libX11Symbol("XSetIOErrorExitHandler"));
    auto* setIoErrorHandler = reinterpret_cast<SetIoErrorHandlerFn>(libX11Symbol("XSetIOErrorHandler"));
    if (!setExitHandler || !setIoErrorHandler)
        return false;
    g_lost = lost;
    g_watched = info.info.x11.display;
    setExitHandler(
        info.info.x11.display,
        [](Display*, void*) {
            if (g_closing) {
                std::fprintf(stderr, "The display connection was lost while the window closed; the run had ended.\n");
                std::fflush(nullptr);
                std::_Exit(1);
            }
            if (auto* call = g_lost) {
                g_lost = nullptr;
                call();
            }
        },
        nullptr);
    setIoErrorHandler(returnFromIoError);
    return true;
#else
    (void)window;
    (void)lost;
    return false;
#endif
}

void X11DisplayConnection::endProcessIfLostWhileClosing()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    g_closing = true;
#endif
}
