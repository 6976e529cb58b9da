/*
 * Decodes one big-endian datagram field.
 */
#include "core/wire/ControlWire.h"

std::uint16_t controlDatagramField(const std::uint8_t* datagram, std::size_t index)
{
    // Skips the type byte: index 3 starts at byte 7.
    const std::uint8_t* field = datagram + 1 + 2 * index;
    return static_cast<std::uint16_t>((field[0] << 8) | field[1]);
}
