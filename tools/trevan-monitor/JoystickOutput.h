#pragma once

#include "tools/trevan-monitor/JoystickMapping.h"
#include "tools/trevan-monitor/MonitorBridge.h"

#include <memory>
#include <string>

struct libevdev;
struct libevdev_uinput;

// The virtual joystick: a kernel input device made through uinput, fed by JoystickMapping.
class JoystickOutput : public MonitorBridge {
public:
    static constexpr const char* kDefaultUinputPath = "/dev/uinput";

    // Creates the device through the uinput node at `uinputPath`. On failure returns nothing
    // and says in `error` what is wrong and how to fix it.
    static std::unique_ptr<JoystickOutput> create(JoystickMapping::Clock::duration silence, std::string& error,
                                                  const std::string& uinputPath = kDefaultUinputPath);
    ~JoystickOutput() override;
    JoystickOutput(const JoystickOutput&) = delete;
    JoystickOutput& operator=(const JoystickOutput&) = delete;

    void send(const ControlValues& values, JoystickMapping::Clock::time_point now);
    // Centres the axes once the datagrams have stopped for long enough.
    void update(JoystickMapping::Clock::time_point now) override;
    std::optional<JoystickMapping::Clock::time_point> deadline() const override { return mapping_.deadline(); }

    void forward(const ControlValues& values, const std::string&, Clock::time_point now) override { send(values, now); }
    // "joystick 'Trevan Tilt Controller' on /dev/input/event7"
    std::string status(Clock::time_point) const override;

    // The device's event node ("/dev/input/event7"), when the system names one.
    std::string devnode() const;

private:
    JoystickOutput(JoystickMapping::Clock::duration silence) : mapping_(silence) {}
    void write(const std::vector<JoystickMapping::Event>& events);

    JoystickMapping mapping_;
    int fd_ = -1;
    libevdev* device_ = nullptr;
    libevdev_uinput* uinput_ = nullptr;
    bool writeFailed_ = false;
};
