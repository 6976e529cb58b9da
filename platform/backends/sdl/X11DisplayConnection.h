#pragma once

#include <optional>
#include <utility>

struct SDL_Window;

// The X server connection under an SDL window, when SDL runs on X11: its socket, so that the
// run loop's poll() wakes on input, and Xlib's own queue, which poll() cannot see.
//
// Kept apart from the backend so that Xlib's macros (None, Bool, Status, ...) stay in one
// translation unit.
class X11DisplayConnection {
public:
    // nullopt when the window is not on X11.
    static std::optional<X11DisplayConnection> forWindow(SDL_Window* window);

    int fd() const { return fd_; }
    // Whether Xlib already holds events that it read off the socket while doing something
    // else (a present waits for the server and reads whatever came meanwhile). Those never
    // make the socket readable again, so the loop must not sleep on them. Never blocks.
    bool hasQueuedEvents() const;
    // False when libX11's queue cannot be inspected; the loop then caps its waits instead.
    bool canInspectQueue() const { return eventsQueued_ != nullptr; }
    // Whether the server has closed the connection: the socket reads end-of-file (a peek,
    // which leaves any bytes before the end for Xlib). Never blocks.
    bool serverHungUp() const;
    // Xlib ends the process (exit(1)) when a call finds the connection broken. With libX11
    // 1.8 or later that ending is replaced for the window's connection: `lost` is called
    // (once), and when it returns Xlib carries on with a connection that fails every call,
    // so the run can end in its own way. Installs the process's Xlib I/O error handler too,
    // without which Xlib exits before any display's exit handler. False when the library is
    // older.
    static bool setConnectionLostHandler(SDL_Window* window, void (*lost)());
    // The window is being closed at the end of the run (its settings already written): from
    // now on a broken connection ends the process at once, with status 1 and a line that says
    // so. Xlib carrying on would not do here: closing waits for the window's last events
    // (XIfEvent), and on a connection that fails every call that wait spins for ever.
    static void endProcessIfLostWhileClosing();
    // The window's width and height as the X server has them now (one round trip), or
    // nullopt when they cannot be asked. SDL's own idea can differ: a full-screen request
    // that no window manager carries out leaves SDL with the display's size while the
    // window keeps the one it was created with.
    std::optional<std::pair<int, int>> windowSize() const;

private:
    using EventsQueuedFn = int (*)(void* display, int mode);
    using GetWindowAttributesFn = int (*)(void* display, unsigned long window, void* attributes);

    void* display_ = nullptr;
    unsigned long window_ = 0;
    int fd_ = -1;
    EventsQueuedFn eventsQueued_ = nullptr;
    GetWindowAttributesFn getWindowAttributes_ = nullptr;
};
