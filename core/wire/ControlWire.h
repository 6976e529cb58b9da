#pragma once

#include <cstddef>
#include <cstdint>

// The control datagram as it travels: the app writes it (core/ControlDatagram.h) and
// trevan-monitor reads it, both from these numbers. Nine bytes: type byte 1, then held tilt
// x, held tilt y, touch x and touch y, each an encoded ratio (0 to 65535, 0.5 as 32767) as
// an unsigned 16-bit big-endian number. Sent to UDP port 56244 unless the user sets another.
constexpr std::uint8_t kControlDatagramType = 1;
constexpr std::size_t kControlDatagramLength = 9;
constexpr std::size_t kControlDatagramFields = 4;
constexpr std::uint16_t kDefaultHostPort = 56244;

// Field `index` (0 to 3, in the order above) of a datagram of kControlDatagramLength bytes.
std::uint16_t controlDatagramField(const std::uint8_t* datagram, std::size_t index);
