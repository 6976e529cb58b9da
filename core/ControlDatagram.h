#pragma once

#include <array>
#include <cstdint>

// The control datagram: type byte 1, then held tilt x, held tilt y, touch x, touch y, each
// an encoded ratio as an unsigned 16-bit big-endian number.
constexpr std::uint8_t kControlDatagramType = 1;
constexpr std::size_t kControlDatagramLength = 9;
constexpr std::uint16_t kDefaultHostPort = 56244;

// Writes the ratio × 65535 (float), truncated and saturated to an unsigned 32-bit number,
// low 16 bits big-endian, at buffer[position]; advances position by 2. No clamping: 1.5
// wraps to 0x7FFE.
void trevan_put_ratio(std::uint8_t* buffer, std::int32_t& position, float ratio);

std::array<std::uint8_t, kControlDatagramLength> makeControlDatagram(float tiltHoldX, float tiltHoldY, float touchX,
                                                                     float touchY);
