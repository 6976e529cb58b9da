/*
 * Makes a virtual joystick through libevdev and uinput and feeds it events. create() acquires a
 * descriptor, a libevdev description and a uinput device, in that order; if a step fails, it
 * returns null and the destructor releases what was acquired so far. Afterwards send() and
 * update() ask mapping_ which events to emit, for new values or for the passing of time, and pass
 * them to write(), the one place that touches the device.
 */
#include "tools/trevan-monitor/JoystickOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

namespace {

// Sorts errno from the failed open into three cases: the node or its driver is absent, access is
// refused, or anything else. The first two get advice the user can act on; the last gets the
// system's own text.
std::string openError(const std::string& path, int err)
{
    if (err == ENOENT || err == ENODEV || err == ENXIO)
        return "cannot create the joystick: " + path +
               " does not exist; load the uinput kernel module (sudo modprobe uinput)";
    if (err == EACCES || err == EPERM || err == EROFS)
        return "cannot create the joystick: no permission to write " + path +
               "; allow it with a udev rule (see JOYSTICK in trevan-monitor(1), or \"Virtual joystick\" in the README)";
    return "cannot create the joystick: cannot open " + path + ": " + std::strerror(err);
}

} // namespace

std::unique_ptr<JoystickOutput> JoystickOutput::create(JoystickMapping::Clock::duration silence, std::string& error,
                                                       const std::string& uinputPath)
{
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<JoystickOutput> out(new JoystickOutput(silence));
    out->fd_ = ::open(uinputPath.c_str(), O_RDWR | O_CLOEXEC);
    if (out->fd_ < 0) {
        // errno is handed over straight after the failed open, before another call can change it.
        error = openError(uinputPath, errno);
        return nullptr;
    }

    out->device_ = libevdev_new();
    if (!out->device_) {
        error = "cannot create the joystick: out of memory";
        return nullptr;
    }
    libevdev_set_name(out->device_, JoystickMapping::kName);
    libevdev_set_id_bustype(out->device_, BUS_VIRTUAL);
    libevdev_set_id_vendor(out->device_, JoystickMapping::kVendor);
    libevdev_set_id_product(out->device_, JoystickMapping::kProduct);
    libevdev_set_id_version(out->device_, JoystickMapping::kVersion);
    libevdev_enable_event_type(out->device_, EV_ABS);
    for (auto axis : JoystickMapping::kAxes) {
        // The values are exact: no kernel smoothing (fuzz) and no dead zone (flat); a game
        // applies its own.
        input_absinfo info{};
        info.value = JoystickMapping::kCentre;
        info.minimum = JoystickMapping::kMinimum;
        info.maximum = JoystickMapping::kMaximum;
        libevdev_enable_event_code(out->device_, EV_ABS, axis, &info);
    }

    // Since the descriptor is passed in, libevdev uses it but does not own it; the destructor has
    // to close it.
    const int rc = libevdev_uinput_create_from_device(out->device_, out->fd_, &out->uinput_);
    if (rc < 0) {
        // libevdev returns a negative errno. These two codes mean that the path opened but did not
        // accept the uinput requests, as with an ordinary file.
        if (-rc == ENOTTY || -rc == EINVAL)
            error = "cannot create the joystick: " + uinputPath + " is not the uinput device";
        else
            error = "cannot create the joystick on " + uinputPath + ": " + std::strerror(-rc);
        // The destructor takes a non-null uinput_ for a live device to destroy.
        out->uinput_ = nullptr;
        return nullptr;
    }
    return out;
}

JoystickOutput::~JoystickOutput()
{
    // The device goes first: destroying it sends a request through fd_, which must still be open.
    if (uinput_)
        libevdev_uinput_destroy(uinput_);
    if (device_)
        libevdev_free(device_);
    if (fd_ >= 0)
        ::close(fd_);
}

void JoystickOutput::send(const ControlValues& values, JoystickMapping::Clock::time_point now)
{
    write(mapping_.eventsFor(values, now));
}

void JoystickOutput::update(JoystickMapping::Clock::time_point now) { write(mapping_.eventsDue(now)); }

void JoystickOutput::write(const std::vector<JoystickMapping::Event>& events)
{
    for (const auto& e : events) {
        // A failed event does not end the loop, so the remaining events are still tried.
        const int rc = libevdev_uinput_write_event(uinput_, e.type, e.code, e.value);
        if (rc < 0 && !writeFailed_) {
            // Said once: a device that stops taking events would otherwise fill the terminal.
            writeFailed_ = true;
            std::fprintf(stderr, "trevan-monitor: the joystick does not take events: %s\n", std::strerror(-rc));
        }
    }
}

std::string JoystickOutput::devnode() const
{
    // libevdev may give no node, and a std::string must not be built from a null pointer, so that
    // case becomes an empty string.
    const char* node = uinput_ ? libevdev_uinput_get_devnode(uinput_) : nullptr;
    return node ? node : "";
}

std::string JoystickOutput::status(Clock::time_point) const
{
    const std::string node = devnode();
    return std::string("joystick '") + JoystickMapping::kName + "'" + (node.empty() ? "" : " on " + node);
}
