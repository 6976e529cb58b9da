// The desktop session's screen-keeping services on a private session bus, for tests: the
// portal's Inhibit, GNOME's session manager and the freedesktop screen saver, each offered on
// request, every call recorded as one line in a file. How to start it: session_service.md.
//
//   test-session-service --record FILE [--offer portal,gnome,screensaver] [--silent]
//
// Lines written to FILE (each one flushed at once):
//   ready                                 the names are owned
//   portal Inhibit flags=8 handle=PATH    the portal's Inhibit; PATH is the request returned
//   portal Close handle=PATH
//   gnome Inhibit flags=8 cookie=N
//   gnome Uninhibit cookie=N
//   screensaver Inhibit cookie=N
//   screensaver UnInhibit cookie=N
// With --silent, the Inhibit calls are recorded but never answered.

#include <cstdio>
#include <cstring>
#include <string>
#include <systemd/sd-bus.h>
#include <vector>

namespace {

std::string recordFile;
bool silent = false;
// Shared by all the services, so a cookie in the record belongs to one Inhibit call only,
// whichever service took it.
unsigned nextCookie = 100;
// Calls held back under --silent, each with its own reference.
std::vector<sd_bus_message*> unanswered;

void record(const std::string& line)
{
    // Opened and closed for each line, so a test that polls the file sees the line as soon as this
    // returns.
    if (FILE* f = std::fopen(recordFile.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Leaves a call without an answer. The extra reference keeps the message after the handler
// returns, and the positive result tells sd-bus that the call has been dealt with. The caller then
// waits until its own timeout.
int hold(sd_bus_message* m)
{
    unanswered.push_back(sd_bus_message_ref(m));
    return 1;
}

// The portal names its request after the caller's unique name and the caller's token.
std::string requestPath(sd_bus_message* m, const std::string& token)
{
    // A unique name such as ":1.42" loses its colon here and its dot below, giving "1_42", because
    // an object path element may hold only letters, digits and underscores. With token "t100" the
    // path ends in "/1_42/t100".
    std::string sender = sd_bus_message_get_sender(m) ? sd_bus_message_get_sender(m) + 1 : "unknown";
    for (char& c : sender)
        if (c == '.')
            c = '_';
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

int portalInhibit(sd_bus_message* m, void*, sd_bus_error*)
{
    const char* window = nullptr;
    unsigned flags = 0;
    int r = sd_bus_message_read(m, "su", &window, &flags);
    if (r < 0)
        return r;
    // Used when the caller sends no handle_token. The number is taken either way, so a portal call
    // always advances the shared counter.
    std::string token = "t" + std::to_string(nextCookie++);
    if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0)
        return r;
    // Walks the options dictionary entry by entry; the result is 0 at the end of the array and
    // negative on an error.
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        if (std::strcmp(key, "handle_token") == 0) {
            const char* value = nullptr;
            sd_bus_message_enter_container(m, 'v', "s");
            sd_bus_message_read(m, "s", &value);
            // Copied into the string, because the text read belongs to the message.
            token = value;
            sd_bus_message_exit_container(m);
        } else {
            // Options of no interest must still be stepped over: sd-bus refuses to leave an entry
            // that has unread content.
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    std::string path = requestPath(m, token);
    // Recorded before the answer goes out, so a caller that has its reply can already find the
    // line. This also holds for the silent case, where the line is the only trace of the call.
    record("portal Inhibit flags=" + std::to_string(flags) + " handle=" + path);
    if (silent)
        return hold(m);
    return sd_bus_reply_method_return(m, "o", path.c_str());
}

int portalClose(sd_bus_message* m, void*, sd_bus_error*)
{
    // Close takes no arguments. The request is known by the object path it was called on, which is
    // the handle that Inhibit returned.
    record(std::string("portal Close handle=") + sd_bus_message_get_path(m));
    return sd_bus_reply_method_return(m, "");
}

int gnomeInhibit(sd_bus_message* m, void*, sd_bus_error*)
{
    const char *app = nullptr, *reason = nullptr;
    unsigned xid = 0, flags = 0;
    // The window id stands between the two strings, and the flags come last. All four must be read
    // in this order, though only the flags are recorded.
    int r = sd_bus_message_read(m, "susu", &app, &xid, &reason, &flags);
    if (r < 0)
        return r;
    unsigned cookie = nextCookie++;
    record("gnome Inhibit flags=" + std::to_string(flags) + " cookie=" + std::to_string(cookie));
    if (silent)
        return hold(m);
    return sd_bus_reply_method_return(m, "u", cookie);
}

int gnomeUninhibit(sd_bus_message* m, void*, sd_bus_error*)
{
    // The cookie is recorded as received and not compared with those handed out; matching the
    // pairs is left to the reader of the file.
    unsigned cookie = 0;
    sd_bus_message_read(m, "u", &cookie);
    record("gnome Uninhibit cookie=" + std::to_string(cookie));
    return sd_bus_reply_method_return(m, "");
}

// This interface passes no flags, so its line carries the cookie alone.
int screenSaverInhibit(sd_bus_message* m, void*, sd_bus_error*)
{
    const char *app = nullptr, *reason = nullptr;
    int r = sd_bus_message_read(m, "ss", &app, &reason);
    if (r < 0)
        return r;
    unsigned cookie = nextCookie++;
    record("screensaver Inhibit cookie=" + std::to_string(cookie));
    if (silent)
        return hold(m);
    return sd_bus_reply_method_return(m, "u", cookie);
}

int screenSaverUnInhibit(sd_bus_message* m, void*, sd_bus_error*)
{
    unsigned cookie = 0;
    sd_bus_message_read(m, "u", &cookie);
    record("screensaver UnInhibit cookie=" + std::to_string(cookie));
    return sd_bus_reply_method_return(m, "");
}

// The signatures must agree with what the handlers read and reply: "sua{sv}" is the window, the
// flags and the options, and "o" the request path returned.
const sd_bus_vtable portalVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "sua{sv}", "o", portalInhibit, 0),
    SD_BUS_VTABLE_END,
};
const sd_bus_vtable requestVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Close", "", "", portalClose, 0),
    SD_BUS_VTABLE_END,
};
const sd_bus_vtable gnomeVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "susu", "u", gnomeInhibit, 0),
    SD_BUS_METHOD("Uninhibit", "u", "", gnomeUninhibit, 0),
    SD_BUS_VTABLE_END,
};
// Bus method names are case-sensitive: here it is UnInhibit, while GNOME's is Uninhibit.
const sd_bus_vtable screenSaverVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ss", "u", screenSaverInhibit, 0),
    SD_BUS_METHOD("UnInhibit", "u", "", screenSaverUnInhibit, 0),
    SD_BUS_VTABLE_END,
};

// Takes the negative errno that sd-bus calls return, hence the sign change. The result is the exit
// status of main, 1, as against 2 for a wrong command line.
int fail(const char* what, int r)
{
    std::fprintf(stderr, "test-session-service: %s: %s\n", what, std::strerror(-r));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string offer = "portal,gnome,screensaver";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--record" && i + 1 < argc)
            recordFile = argv[++i];
        else if (a == "--offer" && i + 1 < argc)
            offer = argv[++i];
        else if (a == "--silent")
            silent = true;
        else {
            std::fprintf(stderr,
                         "usage: test-session-service --record FILE [--offer portal,gnome,screensaver] [--silent]\n");
            return 2;
        }
    }
    if (recordFile.empty())
        return fail("--record FILE is needed", -EINVAL);
    // Commas around both the list and the name make only whole names match: ",portal,gnome,"
    // contains ",gnome," but an offer of "gnomes" would not.
    auto offers = [&](const char* name) {
        return ("," + offer + ",").find(std::string(",") + name + ",") != std::string::npos;
    };

    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0)
        return fail("cannot connect to the session bus", r);
    struct Service {
        const char* key;
        const char* name;
        const char* path;
        const char* interface;
        const sd_bus_vtable* vtable;
    } services[] = {
        {"portal", "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
         "org.freedesktop.portal.Inhibit", portalVtable},
        {"gnome", "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", gnomeVtable},
        {"screensaver", "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
         screenSaverVtable},
    };
    for (const auto& s : services) {
        if (!offers(s.key))
            continue;
        // The object is in place before its name is requested, so whoever sees the name appear
        // finds the methods behind it.
        if ((r = sd_bus_add_object_vtable(bus, nullptr, s.path, s.interface, s.vtable, nullptr)) < 0)
            return fail(s.interface, r);
        // With no flags, a name that already has another owner is an error and ends the service,
        // so "ready" is not written for a bus it does not fully serve.
        if ((r = sd_bus_request_name(bus, s.name, 0)) < 0)
            return fail(s.name, r);
    }
    // Request paths are made up anew for each call, so one fallback serves every path below this
    // prefix.
    if (offers("portal") &&
        (r = sd_bus_add_fallback_vtable(bus, nullptr, "/org/freedesktop/portal/desktop/request",
                                        "org.freedesktop.portal.Request", requestVtable, nullptr, nullptr)) < 0)
        return fail("org.freedesktop.portal.Request", r);
    record("ready");
    for (;;) {
        r = sd_bus_process(bus, nullptr);
        if (r < 0)
            return fail("the bus connection failed", r);
        // Waits only when there was nothing left to process, as messages already queued would
        // otherwise lie there until new traffic came. A wait broken off by a signal is simply
        // repeated.
        if (r == 0 && (r = sd_bus_wait(bus, UINT64_MAX)) < 0 && r != -EINTR)
            return fail("waiting on the bus failed", r);
    }
}
