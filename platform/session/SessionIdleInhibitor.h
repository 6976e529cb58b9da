#pragma once

#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <string>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

// Keeps the screen from dimming or locking by asking the desktop session over D-Bus, for a
// window whose display cannot be asked directly (phoc offers no idle-inhibit protocol; an
// X11 desktop honours the session's screen saver rather than X's). It asks, in this order,
// the first that answers:
//
//   1. the desktop portal:        org.freedesktop.portal.Inhibit.Inhibit (flag "idle"),
//                                 released by Close on the request it returns;
//   2. the GNOME session manager: org.gnome.SessionManager.Inhibit (flag "idle"),
//                                 released by Uninhibit with its cookie;
//   3. the screen saver:          org.freedesktop.ScreenSaver.Inhibit,
//                                 released by UnInhibit with its cookie.
//
// The connection to the user's session bus is made at the first request and runs on the run
// loop (its descriptor watched, its timeouts a timer, no thread); every call is asynchronous,
// so a slow or absent service never holds up the loop. With no bus, or no service that
// answers, the log says so once and nothing else happens. What is held is released when
// setInhibited(false) is called and when the object goes (the end of the run).
class SessionIdleInhibitor {
public:
    struct Options {
        std::string appId;  // the desktop entry's name without ".desktop", for the session manager
        std::string reason; // shown by the session to the user
    };
    enum class Service { None, Portal, SessionManager, ScreenSaver };

    SessionIdleInhibitor(RunLoop& loop, Options options);
    // Releases what is held and waits (briefly, at most kReleaseWait) until the release has
    // left for the bus, so that the session hears of it before the process ends.
    ~SessionIdleInhibitor();
    SessionIdleInhibitor(const SessionIdleInhibitor&) = delete;
    SessionIdleInhibitor& operator=(const SessionIdleInhibitor&) = delete;

    void setInhibited(bool inhibited);
    bool isInhibited() const { return wanted_; }
    // The service that holds the inhibition now (None while a request is under way).
    Service heldBy() const { return held_; }
    // A request is waiting for its answer.
    bool isPending() const { return pending_ != nullptr; }

    static constexpr RunLoop::Duration kReleaseWait = std::chrono::seconds(1);

private:
    struct Callbacks; // sd-bus's entry points, beside the sources
    bool connect();
    void disconnect();
    void ask(Service service);
    void replied(sd_bus_message* reply);
    void release();
    void process();
    void rearm();
    void failed(const std::string& why);

    RunLoop& loop_;
    Options options_;
    sd_bus* bus_ = nullptr;
    sd_bus_slot* pending_ = nullptr;
    Service asking_ = Service::None;
    Service held_ = Service::None;
    std::string requestHandle_; // the portal's request object
    std::uint32_t cookie_ = 0;  // the session manager's or the screen saver's
    std::string tried_;         // the answers of the services tried so far, for the log
    bool wanted_ = false;
    bool processing_ = false; // inside sd_bus_process: a broken connection is closed after it
    bool broken_ = false;
    unsigned requests_ = 0;
    RunLoopRegistration watch_;
    RunLoopRegistration timeout_;
};
