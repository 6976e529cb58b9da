#pragma once

#include "core/wire/ControlWire.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The four values one control datagram carries, in wire order.
struct ControlValues {
    static constexpr std::array<const char*, 4> kNames = {"tilt_x", "tilt_y", "touch_x", "touch_y"};
    static constexpr std::array<const char*, 4> kLabels = {"tilt x", "tilt y", "touch x", "touch y"};

    std::array<std::uint16_t, kControlDatagramFields> raw{};

    double ratio(std::size_t i) const { return raw[i] / 65535.0; }
};

struct DecodedDatagram {
    bool valid = false;
    ControlValues values;   // meaningful when valid
    std::size_t length = 0; // bytes the datagram had
    std::string error;      // why it is not a control datagram, when not valid
};

// Reads untrusted bytes off the wire: anything but exactly nine bytes of type 1 is reported
// as malformed, never trusted.
class DatagramDecoder {
public:
    static constexpr std::size_t kLength = kControlDatagramLength;
    static constexpr std::uint8_t kType = kControlDatagramType;

    static DecodedDatagram decode(const std::uint8_t* data, std::size_t length);
};
