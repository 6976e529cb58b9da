/*
 * Packs four ratios into one datagram: a type byte, then two bytes for each ratio, tilt before
 * touch and x before y.
 */
#include "core/ControlDatagram.h"

#include <cmath>

namespace {
// Float to unsigned 32-bit by truncation, saturating at both ends; NaN gives 0.
std::uint32_t saturatingToUint32(float v)
{
    // Written as a negation so that NaN, which fails the comparison, takes this branch too.
    if (!(v >= 1.0f))
        return 0;
    // From 2^32 on, the cast below would be undefined.
    if (v >= 4294967296.0f)
        return 4294967295u;
    return static_cast<std::uint32_t>(v);
}
} // namespace

void trevan_put_ratio(std::uint8_t* buffer, std::int32_t& position, float ratio)
{
    const float scaled = ratio * 65535.0f;
    // A ratio of 0.5 gives 32767.5, cut to 32767 and written as 7F FF.
    const std::uint16_t encoded = static_cast<std::uint16_t>(saturatingToUint32(scaled) & 0xFFFFu);
    buffer[position] = static_cast<std::uint8_t>(encoded >> 8);
    buffer[position + 1] = static_cast<std::uint8_t>(encoded & 0xFF);
    position += 2;
}

std::array<std::uint8_t, kControlDatagramLength> makeControlDatagram(float tiltHoldX, float tiltHoldY, float touchX,
                                                                     float touchY)
{
    std::array<std::uint8_t, kControlDatagramLength> bytes{};
    bytes[0] = kControlDatagramType;
    // Each call moves position on by 2, from 1 to 9 at the end, so the array needs at least nine
    // bytes.
    std::int32_t position = 1;
    trevan_put_ratio(bytes.data(), position, tiltHoldX);
    trevan_put_ratio(bytes.data(), position, tiltHoldY);
    trevan_put_ratio(bytes.data(), position, touchX);
    trevan_put_ratio(bytes.data(), position, touchY);
    return bytes;
}
