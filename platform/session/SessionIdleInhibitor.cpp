/*
 * Runs the inhibition as a small state machine over one sd-bus connection. setInhibited records
 * the wish and starts with the portal; the answer comes through process to replied, which keeps
 * the hold, gives it back because the wish has changed meanwhile, or asks the next service. At
 * most one request is under way, and nothing is held during it. While the run loop drives the
 * connection, rearm has to follow whatever was sent or processed, or queued output and timeouts
 * would wait for unrelated traffic.
 */
#include "platform/session/SessionIdleInhibitor.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PlatformContext.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kInhibitIdle = 8; // the "idle" flag of both the portal and GNOME

const char* serviceName(SessionIdleInhibitor::Service service)
{
    switch (service) {
    case SessionIdleInhibitor::Service::Portal:
        return "org.freedesktop.portal.Inhibit";
    case SessionIdleInhibitor::Service::SessionManager:
        return "org.gnome.SessionManager";
    case SessionIdleInhibitor::Service::ScreenSaver:
        return "org.freedesktop.ScreenSaver";
    case SessionIdleInhibitor::Service::None:
        break;
    }
    return "none";
}

// Reads the clock that sd_bus_get_timeout counts on, so that rearm can subtract the two: 5 s and
// 250000000 ns give 5250000.
std::uint64_t monotonicMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000u + std::uint64_t(ts.tv_nsec) / 1000u;
}

void logOnce(const std::string& message)
{
    if (auto* ctx = PlatformContext::currentOrNull())
        ctx->log().writeOnce(message, message);
    else
        NSLog("%s", message.c_str());
}

} // namespace

// Being nested, it may call the private replied. The object passed as user data must outlive the
// slot, which disconnect sees to by dropping pending_.
struct SessionIdleInhibitor::Callbacks {
    static int reply(sd_bus_message* reply, void* self, sd_bus_error*)
    {
        static_cast<SessionIdleInhibitor*>(self)->replied(reply);
        return 0;
    }
};

SessionIdleInhibitor::SessionIdleInhibitor(RunLoop& loop, Options options) : loop_(loop), options_(std::move(options))
{
}

SessionIdleInhibitor::~SessionIdleInhibitor()
{
    // The run loop must not call process on an object being destroyed, so from here on the bus is
    // driven by hand.
    watch_.reset();
    timeout_.reset();
    if (!bus_)
        return;
    // With the wish withdrawn, replied gives back a late grant and asks no further service after a
    // refusal.
    wanted_ = false;
    // A request still under way is waited for, so that what it takes is given back.
    const auto deadline = RunLoop::Clock::now() + kReleaseWait;
    // Both loops share the one deadline: if the answer takes 700 ms of the second, 300 ms are left
    // for writing out the release. It stops at 0 because a negative count would turn into a huge
    // unsigned wait.
    auto remaining = [&] {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - RunLoop::Clock::now());
        return left.count() > 0 ? std::uint64_t(left.count()) : 0;
    };
    while (bus_ && pending_ && remaining() > 0) {
        int r = sd_bus_process(bus_, nullptr);
        if (r < 0)
            break;
        if (r == 0)
            sd_bus_wait(bus_, remaining());
    }
    release();
    // The release is written out before the connection closes.
    while (bus_ && remaining() > 0) {
        int r = sd_bus_process(bus_, nullptr);
        if (r < 0)
            break;
        if (r > 0)
            continue;
        if (!(sd_bus_get_events(bus_) & POLLOUT))
            break;
        sd_bus_wait(bus_, remaining());
    }
    disconnect();
}

void SessionIdleInhibitor::setInhibited(bool inhibited)
{
    if (inhibited == wanted_)
        return;
    wanted_ = inhibited;
    if (!inhibited) {
        // A request under way is released when its answer comes.
        release();
        rearm();
        return;
    }
    // A request still under way from before a quick off and on is reused, since replied looks at
    // wanted_ only when the answer comes.
    if (pending_ || held_ != Service::None)
        return;
    if (!bus_ && !connect())
        return;
    tried_.clear();
    ask(Service::Portal);
    rearm();
}

bool SessionIdleInhibitor::connect()
{
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0) {
        // sd-bus says "no medium" when nothing names a bus to try.
        const std::string why =
            r == -ENOMEDIUM ? "neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR is set" : std::strerror(-r);
        logOnce("Screen kept on: no session bus (" + why + "); the screen may dim while the app runs");
        return false;
    }
    bus_ = bus;
    watch_ = loop_.watchFd(sd_bus_get_fd(bus_), POLLIN, [this](short) { process(); });
    return true;
}

void SessionIdleInhibitor::disconnect()
{
    // The watch goes before the bus, whose closing also closes the watched descriptor. Dropping
    // the slot cancels its callback, so replied cannot run afterwards. wanted_ is left alone:
    // after a failure, a new attempt takes setInhibited(false) and then true.
    watch_.reset();
    timeout_.reset();
    if (pending_)
        pending_ = sd_bus_slot_unref(pending_);
    if (bus_)
        bus_ = sd_bus_close_unref(bus_); // written out already, or given up on: no unbounded flush
    held_ = Service::None;
    asking_ = Service::None;
}

// Sends one request and returns; the answer comes to replied. pending_ must be null on entry, as
// sd-bus writes the new slot over it.
void SessionIdleInhibitor::ask(Service service)
{
    asking_ = service;
    int r = 0;
    switch (service) {
    case Service::Portal: {
        // The token names the request object, so that it is known before the answer comes.
        std::string token = "inhibit" + std::to_string(::getpid()) + "_" + std::to_string(++requests_);
        // The 2 counts the dictionary's entries, each given as key, value signature and value.
        // Count and types have to match the signature string, because these are variadic
        // arguments.
        r = sd_bus_call_method_async(bus_, &pending_, "org.freedesktop.portal.Desktop",
                                     "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Inhibit", "Inhibit",
                                     &Callbacks::reply, this, "sua{sv}", "", kInhibitIdle, 2, "handle_token", "s",
                                     token.c_str(), "reason", "s", options_.reason.c_str());
        break;
    }
    case Service::SessionManager:
        r = sd_bus_call_method_async(bus_, &pending_, "org.gnome.SessionManager", "/org/gnome/SessionManager",
                                     "org.gnome.SessionManager", "Inhibit", &Callbacks::reply, this, "susu",
                                     options_.appId.c_str(), 0u, options_.reason.c_str(), kInhibitIdle);
        break;
    case Service::ScreenSaver:
        r = sd_bus_call_method_async(bus_, &pending_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                     "org.freedesktop.ScreenSaver", "Inhibit", &Callbacks::reply, this, "ss",
                                     options_.appId.c_str(), options_.reason.c_str());
        break;
    case Service::None:
        return;
    }
    if (r < 0)
        failed(std::string("cannot send to the session bus: ") + std::strerror(-r));
}

void SessionIdleInhibitor::replied(sd_bus_message* reply)
{
    // The slot and asking_ are cleared first because ask, called further down, fills them again;
    // the service is kept for the decisions that follow.
    const Service service = asking_;
    pending_ = sd_bus_slot_unref(pending_);
    asking_ = Service::None;

    int r = 0;
    if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
        r = -EIO;
        tried_ += std::string(tried_.empty() ? "" : ", ") + serviceName(service) + ": " +
                  (error->name ? error->name : "error");
    } else if (service == Service::Portal) {
        const char* handle = nullptr;
        r = sd_bus_message_read(reply, "o", &handle);
        if (r >= 0)
            requestHandle_ = handle;
    } else {
        r = sd_bus_message_read(reply, "u", &cookie_);
    }
    // An error answer was noted above already; this adds the case of a normal answer whose
    // contents could not be read.
    if (r < 0 && !sd_bus_message_get_error(reply))
        tried_ += std::string(tried_.empty() ? "" : ", ") + serviceName(service) + ": unexpected answer";

    if (r >= 0) {
        held_ = service;
        logOnce(std::string("Screen kept on through ") + serviceName(service));
        if (!wanted_)
            release();
        return;
    }
    if (!wanted_)
        return;
    if (service == Service::Portal)
        ask(Service::SessionManager);
    else if (service == Service::SessionManager)
        ask(Service::ScreenSaver);
    else
        logOnce("Screen kept on: no session service answered (" + tried_ + "); the screen may dim while the app runs");
}

void SessionIdleInhibitor::release()
{
    // held_ is cleared first, so a second call sends nothing. The saved value also decides who
    // gets cookie_, which two services share.
    const Service held = held_;
    held_ = Service::None;
    if (!bus_)
        return;
    // No answer is waited for: the release is sent and forgotten.
    switch (held) {
    case Service::Portal:
        sd_bus_call_method_async(bus_, nullptr, "org.freedesktop.portal.Desktop", requestHandle_.c_str(),
                                 "org.freedesktop.portal.Request", "Close", nullptr, nullptr, "");
        requestHandle_.clear();
        break;
    case Service::SessionManager:
        sd_bus_call_method_async(bus_, nullptr, "org.gnome.SessionManager", "/org/gnome/SessionManager",
                                 "org.gnome.SessionManager", "Uninhibit", nullptr, nullptr, "u", cookie_);
        break;
    case Service::ScreenSaver:
        sd_bus_call_method_async(bus_, nullptr, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                 "org.freedesktop.ScreenSaver", "UnInhibit", nullptr, nullptr, "u", cookie_);
        break;
    case Service::None:
        break;
    }
}

void SessionIdleInhibitor::process()
{
    if (!bus_)
        return;
    int r;
    processing_ = true;
    // Runs until nothing is left to do: messages that sd-bus has already read into its own queue
    // would not make the descriptor readable again.
    while ((r = sd_bus_process(bus_, nullptr)) > 0 && !broken_) {
    }
    processing_ = false;
    if (broken_) {
        broken_ = false;
        disconnect();
        return;
    }
    if (r < 0) {
        failed(std::string("the session bus connection failed: ") + std::strerror(-r));
        return;
    }
    rearm();
}

void SessionIdleInhibitor::failed(const std::string& why)
{
    logOnce("Screen kept on: " + why + "; the screen may dim while the app runs");
    if (processing_)
        broken_ = true;
    else
        disconnect();
}

void SessionIdleInhibitor::rearm()
{
    if (!bus_)
        return;
    int events = sd_bus_get_events(bus_);
    loop_.setWatchEvents(watch_, static_cast<short>(events > 0 ? events : POLLIN));
    // The timeout is an absolute time in microseconds, UINT64_MAX meaning none. With usec at
    // 5000000 and now at 4200000 the timer is set 800000 µs ahead; a time already past gives 0
    // rather than wrapping round.
    std::uint64_t usec = 0;
    if (sd_bus_get_timeout(bus_, &usec) < 0 || usec == UINT64_MAX) {
        timeout_.reset();
        return;
    }
    const std::uint64_t now = monotonicMicroseconds();
    const auto in = std::chrono::microseconds(usec > now ? usec - now : 0);
    timeout_ = loop_.addTimer(loop_.now() + in, RunLoop::Duration::zero(), [this] { process(); });
}
