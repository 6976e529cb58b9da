#pragma once

#include "core/wire/ControlWire.h"

#include <array>
#include <cstdint>

// Writes the ratio × 65535 (float), truncated and saturated to an unsigned 32-bit number,
// low 16 bits big-endian, at buffer[position]; advances position by 2. No clamping: 1.5
// wraps to 0x7FFE.
void trevan_put_ratio(std::uint8_t* buffer, std::int32_t& position, float ratio);

std::array<std::uint8_t, kControlDatagramLength> makeControlDatagram(float tiltHoldX, float tiltHoldY, float touchX,
                                                                     float touchY);
