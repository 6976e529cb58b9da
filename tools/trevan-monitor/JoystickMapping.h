#pragma once

#include "tools/trevan-monitor/DatagramDecoder.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// What the virtual joystick reports for the datagrams it is given, worked out without the
// kernel: four absolute axes carrying the wire values unchanged, and a return to the centre
// once the datagrams stop, so that a lost link never leaves a game steering.
class JoystickMapping {
public:
    using Clock = std::chrono::steady_clock;

    struct Event {
        std::uint16_t type;
        std::uint16_t code;
        std::int32_t value;
        bool operator==(const Event&) const = default;
    };

    // The device's identity: on the virtual bus, so that the ids claim no USB vendor's range.
    static constexpr const char* kName = "Trevan Tilt Controller";
    static constexpr std::uint16_t kVendor = 0x7472; // "tr"
    static constexpr std::uint16_t kProduct = 0x0001;
    static constexpr std::uint16_t kVersion = 0x0001;

    static constexpr std::int32_t kMinimum = 0;
    static constexpr std::int32_t kMaximum = 65535;
    // Ratio 0.5 on the wire.
    static constexpr std::int32_t kCentre = 32767;

    // tilt x, tilt y, touch x, touch y: the left and the right stick of a gamepad.
    static const std::array<std::uint16_t, 4> kAxes;

    explicit JoystickMapping(Clock::duration silence) : silence_(silence) {}

    // The events for one valid datagram: the four axes, then a report.
    std::vector<Event> eventsFor(const ControlValues& values, Clock::time_point now);

    // The events due at `now`: the axes back at the centre once `silence` has passed since
    // the last datagram, once; nothing otherwise.
    std::vector<Event> eventsDue(Clock::time_point now);

    // When eventsDue() next has something to say, if ever.
    std::optional<Clock::time_point> deadline() const;

    static std::vector<Event> axisEvents(const std::array<std::uint16_t, 4>& raw);

private:
    Clock::duration silence_;
    std::optional<Clock::time_point> lastDatagram_;
    bool centred_ = true;
};
